#pragma once
// DataReader over one received WebSocket message, and DataWriter over a
// socket's output stream, where each StoreAsync sends what was written since
// the previous store as one message.
//
//   plat::DataWriter writer(socket.OutputStream());
//   writer.WriteString(u"40");
//   co_await writer.StoreAsync();
//
// Readers and writers are reference-counted handles: copies share one state.
#include "platform/async/IAsyncOperation.h"
#include "platform/net/UnicodeEncoding.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

namespace detail {

// Where a DataWriter's stores go. One store is one message.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    using Done = std::function<void(std::exception_ptr error)>;
    // Sends the bytes as one message, then calls `done` (on any thread) with
    // null or the failure.
    virtual void Store(std::string bytes, Done done) = 0;
};

}  // namespace detail

class IOutputStream {
public:
    IOutputStream() noexcept = default;
    IOutputStream(std::nullptr_t) noexcept {}
    explicit IOutputStream(std::shared_ptr<detail::OutputSink> sink) noexcept : m_sink(std::move(sink)) {}

    explicit operator bool() const noexcept { return m_sink != nullptr; }
    const std::shared_ptr<detail::OutputSink>& Sink() const noexcept { return m_sink; }

private:
    std::shared_ptr<detail::OutputSink> m_sink;
};

class DataReader {
public:
    DataReader(std::nullptr_t) noexcept {}
    // A reader over bytes already received, as a message event hands it out.
    static DataReader FromBuffer(std::string bytes);

    plat::UnicodeEncoding UnicodeEncoding() const;
    void UnicodeEncoding(plat::UnicodeEncoding encoding);

    // Bytes not yet read.
    std::uint32_t UnconsumedBufferLength() const;
    // Reads `codeUnitCount` code units (bytes for UTF-8, pairs of bytes for
    // UTF-16) as text. Throws PlatformError when fewer are left.
    std::u16string ReadString(std::uint32_t codeUnitCount);

    explicit operator bool() const noexcept { return m_state != nullptr; }

private:
    struct State;
    explicit DataReader(std::shared_ptr<State> state) noexcept : m_state(std::move(state)) {}
    State& Require() const;
    std::shared_ptr<State> m_state;
};

class DataWriter {
public:
    DataWriter(std::nullptr_t) noexcept {}
    explicit DataWriter(const IOutputStream& stream);

    plat::UnicodeEncoding UnicodeEncoding() const;
    void UnicodeEncoding(plat::UnicodeEncoding encoding);

    // Appends the text in the writer's encoding; returns the bytes appended.
    std::uint32_t WriteString(std::u16string_view text);
    std::uint32_t UnstoredBufferLength() const;
    // Sends everything written since the last store as one message; yields
    // the byte count. The failure of the send comes out of the co_await.
    IAsyncOperation<std::uint32_t> StoreAsync();

    explicit operator bool() const noexcept { return m_state != nullptr; }

private:
    struct State;
    State& Require() const;
    std::shared_ptr<State> m_state;
};

}  // namespace plat
