#pragma once
// Internal to platform/ (includes QtGui and zlib): a picture written as a PNG
// without compression, and without Qt's image writer, which loads every image
// format plugin and the libraries behind them before it writes even a PNG.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <zlib.h>

#include "platform/core/PlatformError.h"

namespace plat::qt {

// The picture as a PNG whose rows go unfiltered into stored deflate blocks,
// one IDAT chunk each, handed to the sink chunk by chunk: a screen-sized
// picture takes one pass over its pixels and two checksums, and is never held
// encoded in memory whole. (The general encoder with compression off still
// tries every row filter on every row and grows one buffer for all of it.)
// The clipboard's upload re-encodes the picture anyway; an icon is small.
class StoredPng {
public:
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    StoredPng(const QImage& source, Sink sink) : m_source(source), m_sink(std::move(sink))
    {
        m_chunk.reserve(8 + 2 + 5 + kBlock + 4);
    }

    // The encoded size, exactly.
    static std::size_t SizeOf(const QImage& image)
    {
        const std::size_t raw = RawSize(image);
        // Full blocks, then the last one (empty when the rows fill the others exactly).
        const std::size_t blocks = raw / kBlock + 1;
        return 8 + (12 + 13) + 2 + blocks * (12 + 5) + raw + (12 + 4) + 12;
    }

    void Encode()
    {
        const std::size_t width = static_cast<std::size_t>(m_source.width());
        const std::size_t height = static_cast<std::size_t>(m_source.height());
        const bool alpha = m_source.hasAlphaChannel();
        // 0xAARRGGBB words, straight (not premultiplied) when there is alpha.
        const QImage::Format words = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage image = m_source.format() == words ? m_source : m_source.convertToFormat(words);
        if (image.isNull()) throw PlatformError(u"The picture cannot be encoded as a PNG");

        Put("\x89PNG\r\n\x1a\n", 8);
        std::uint8_t header[13];
        Be32(header, static_cast<std::uint32_t>(width));
        Be32(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per channel
        header[9] = alpha ? 6 : 2;  // RGBA or RGB
        header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
        Chunk("IHDR", header, sizeof header);
        Flush();

        std::vector<std::uint8_t> row(1 + width * (alpha ? 4 : 3));  // filter byte 0: none
        for (std::size_t y = 0; y < height; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
            std::uint8_t* o = row.data() + 1;
            for (std::size_t x = 0; x < width; ++x) {
                *o++ = static_cast<std::uint8_t>(qRed(px[x]));
                *o++ = static_cast<std::uint8_t>(qGreen(px[x]));
                *o++ = static_cast<std::uint8_t>(qBlue(px[x]));
                if (alpha) *o++ = static_cast<std::uint8_t>(qAlpha(px[x]));
            }
            Raw(row.data(), row.size());
        }
        EndBlock(true);
        std::uint8_t adler[4];
        Be32(adler, m_adler);
        Chunk("IDAT", adler, sizeof adler);
        Chunk("IEND", nullptr, 0);
        Flush();
    }

private:
    static constexpr std::size_t kBlock = 65535;  // the most a stored block holds

    static std::size_t RawSize(const QImage& image)
    {
        const std::size_t channels = image.hasAlphaChannel() ? 4 : 3;
        return static_cast<std::size_t>(image.height()) * (1 + static_cast<std::size_t>(image.width()) * channels);
    }
    static void Be32(std::uint8_t* p, std::uint32_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
    }
    void Put(const void* bytes, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        m_chunk.insert(m_chunk.end(), p, p + size);
    }
    void PutCrc(std::size_t from)
    {
        std::uint8_t crc[4];
        Be32(crc,
             static_cast<std::uint32_t>(::crc32(0, m_chunk.data() + from, static_cast<uInt>(m_chunk.size() - from))));
        Put(crc, 4);
    }
    void Flush()
    {
        m_sink(m_chunk.data(), m_chunk.size());
        m_chunk.clear();
    }
    void Chunk(const char* type, const std::uint8_t* data, std::size_t size)
    {
        std::uint8_t length[4];
        Be32(length, static_cast<std::uint32_t>(size));
        Put(length, 4);
        const std::size_t from = m_chunk.size();
        Put(type, 4);
        if (size) Put(data, size);
        PutCrc(from);
    }
    // Pixel rows into the open block, which goes out whenever it is full.
    void Raw(const std::uint8_t* bytes, std::size_t size)
    {
        m_adler = static_cast<std::uint32_t>(::adler32(m_adler, bytes, static_cast<uInt>(size)));
        while (size > 0) {
            if (!m_open) OpenBlock();
            const std::size_t n = std::min(size, kBlock - (m_chunk.size() - m_blockAt));
            Put(bytes, n);
            bytes += n;
            size -= n;
            if (m_chunk.size() - m_blockAt == kBlock) EndBlock(false);
        }
    }
    // Room for the chunk's length and type, the stream's header before the
    // first block, and the block's header: filled in when the block ends.
    void OpenBlock()
    {
        m_chunk.resize(8 + (m_first ? 2 : 0) + 5);
        m_blockAt = m_chunk.size();
        m_open = true;
    }
    void EndBlock(bool last)
    {
        if (!m_open) OpenBlock();
        const std::size_t n = m_chunk.size() - m_blockAt;
        std::uint8_t* p = m_chunk.data();
        Be32(p, static_cast<std::uint32_t>(m_chunk.size() - 8));
        std::memcpy(p + 4, "IDAT", 4);
        p += 8;
        if (m_first) {
            *p++ = 0x78;  // deflate with a 32 KiB window
            *p++ = 0x01;  // no dictionary; makes the pair a multiple of 31
            m_first = false;
        }
        *p++ = last ? 1 : 0;  // a stored block, the final one or not
        p[0] = static_cast<std::uint8_t>(n);
        p[1] = static_cast<std::uint8_t>(n >> 8);
        p[2] = static_cast<std::uint8_t>(~n);
        p[3] = static_cast<std::uint8_t>(~n >> 8);
        PutCrc(4);
        Flush();
        m_open = false;
    }

    const QImage& m_source;
    Sink m_sink;
    std::vector<std::uint8_t> m_chunk;  // the chunk being made
    std::size_t m_blockAt = 0;  // where the open block's data starts in it
    bool m_open = false;
    bool m_first = true;
    std::uint32_t m_adler = 1;
};

// The picture as one stored PNG in memory.
inline std::vector<std::uint8_t> StoredPngBytes(const QImage& image)
{
    std::vector<std::uint8_t> png;
    png.reserve(StoredPng::SizeOf(image));
    StoredPng(image, [&](const std::uint8_t* bytes, std::size_t size) {
        png.insert(png.end(), bytes, bytes + size);
    }).Encode();
    return png;
}

}  // namespace plat::qt
