/*
 * Turns text into message bytes for a WebSocket and received bytes back into text. Writes are
 * encoded at once and pile up in a buffer; a store takes that whole buffer and hands it to the
 * stream's sink, and the storing coroutine sleeps until the sink reports back. Reading walks a
 * position forward through one message's bytes, decoding as it goes. Copies of a reader or writer
 * share one state, so a read or write through one shows in the others.
 */
#include "platform/net/WebSocketStreams.h"

#include "platform/async/ThreadPool.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

#include <coroutine>
#include <mutex>

namespace plat {
namespace {

// UTF-16 units are split by hand, so the result does not depend on the machine's byte order: u"4"
// (0x0034) becomes 34 00 in little endian and 00 34 otherwise. No byte order mark is added.
std::string EncodeText(std::u16string_view text, UnicodeEncoding encoding)
{
    if (encoding == UnicodeEncoding::Utf8) return Utf16ToUtf8(text);
    std::string bytes;
    bytes.reserve(text.size() * 2);
    bool little = encoding == UnicodeEncoding::Utf16LE;
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes.push_back(little ? low : high);
        bytes.push_back(little ? high : low);
    }
    return bytes;
}

std::u16string DecodeText(std::string_view bytes, UnicodeEncoding encoding)
{
    if (encoding == UnicodeEncoding::Utf8) return Utf8ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size() / 2);
    bool little = encoding == UnicodeEncoding::Utf16LE;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned casts, a byte of 0x80 or above could be sign-extended and overwrite
        // the other half of the unit.
        auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(little ? (second << 8 | first) : (first << 8 | second)));
    }
    return text;
}

// Suspends the storing coroutine until the sink has sent the message; it
// continues on a thread-pool thread, never on the sink's own thread.
struct StoreAwaiter {
    std::shared_ptr<detail::OutputSink> sink;
    std::string bytes;
    std::exception_ptr error;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The callback may use `this` because the awaiter lives in the suspended coroutine's
        // frame. The sink must call it exactly once: without a call the coroutine never continues,
        // and a second would resume it wrongly.
        sink->Store(std::move(bytes), [this, handle](std::exception_ptr failure) {
            // Set before the resume is queued, since the pool thread may reach await_resume at
            // once.
            error = std::move(failure);
            ThreadPool::Run([handle] { handle.resume(); });
        });
    }
    void await_resume() const
    {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace

// There is no mutex here, unlike in the writer's state, so copies of one reader must not be used
// on several threads at once.
struct DataReader::State {
    std::string bytes;
    std::size_t position = 0;
    plat::UnicodeEncoding encoding = plat::UnicodeEncoding::Utf8;
};

DataReader DataReader::FromBuffer(std::string bytes)
{
    auto state = std::make_shared<State>();
    state->bytes = std::move(bytes);
    return DataReader(std::move(state));
}

DataReader::State& DataReader::Require() const
{
    if (!m_state) throw PlatformError(u"DataReader: the reader is null");
    return *m_state;
}

UnicodeEncoding DataReader::UnicodeEncoding() const
{
    return Require().encoding;
}

void DataReader::UnicodeEncoding(plat::UnicodeEncoding encoding)
{
    Require().encoding = encoding;
}

std::uint32_t DataReader::UnconsumedBufferLength() const
{
    State& state = Require();
    return static_cast<std::uint32_t>(state.bytes.size() - state.position);
}

std::u16string DataReader::ReadString(std::uint32_t codeUnitCount)
{
    State& state = Require();
    // Widened before doubling: in 32 bits, a count of 0x80000000 would wrap to 0 and pass the
    // check below.
    std::size_t byteCount =
        state.encoding == plat::UnicodeEncoding::Utf8 ? codeUnitCount : std::size_t{codeUnitCount} * 2;
    if (byteCount > state.bytes.size() - state.position)
        throw PlatformError(u"DataReader: fewer bytes are left than were asked for");
    std::string_view view(state.bytes);
    std::u16string text = DecodeText(view.substr(state.position, byteCount), state.encoding);
    // Moved only after decoding, so a read that throws leaves the position unchanged.
    state.position += byteCount;
    return text;
}

struct DataWriter::State {
    std::shared_ptr<detail::OutputSink> sink;
    std::mutex mutex;
    std::string buffer;
    plat::UnicodeEncoding encoding = plat::UnicodeEncoding::Utf8;
};

DataWriter::DataWriter(const IOutputStream& stream) : m_state(std::make_shared<State>())
{
    if (!stream) throw PlatformError(u"DataWriter: the output stream is null");
    m_state->sink = stream.Sink();
}

DataWriter::State& DataWriter::Require() const
{
    if (!m_state) throw PlatformError(u"DataWriter: the writer is null");
    return *m_state;
}

UnicodeEncoding DataWriter::UnicodeEncoding() const
{
    State& state = Require();
    std::lock_guard lock(state.mutex);
    return state.encoding;
}

// Affects later writes only; text already buffered keeps the encoding it was written in.
void DataWriter::UnicodeEncoding(plat::UnicodeEncoding encoding)
{
    State& state = Require();
    std::lock_guard lock(state.mutex);
    state.encoding = encoding;
}

std::uint32_t DataWriter::WriteString(std::u16string_view text)
{
    State& state = Require();
    std::lock_guard lock(state.mutex);
    std::string bytes = EncodeText(text, state.encoding);
    state.buffer += bytes;
    // Counts encoded bytes, not characters: u"40" gives 2 in UTF-8 and 4 in UTF-16.
    return static_cast<std::uint32_t>(bytes.size());
}

std::uint32_t DataWriter::UnstoredBufferLength() const
{
    State& state = Require();
    std::lock_guard lock(state.mutex);
    return static_cast<std::uint32_t>(state.buffer.size());
}

IAsyncOperation<std::uint32_t> DataWriter::StoreAsync()
{
    // Everything the body needs is copied before its first suspension: the
    // writer object itself may be gone by the time the store completes.
    std::shared_ptr<State> state = m_state;
    if (!state) throw PlatformError(u"DataWriter: the writer is null");
    std::string bytes;
    {
        std::lock_guard lock(state->mutex);
        // The swap empties the shared buffer under the lock, so text written during the send
        // belongs to the next message. A failed send does not put the bytes back.
        bytes.swap(state->buffer);
    }
    // Taken before the bytes are moved into the awaiter; an empty buffer is still stored and
    // yields 0.
    auto count = static_cast<std::uint32_t>(bytes.size());
    // Named, not a temporary in the co_await: see ConnectAsync.
    StoreAwaiter store{state->sink, std::move(bytes), nullptr};
    co_await store;
    co_return count;
}

}  // namespace plat
