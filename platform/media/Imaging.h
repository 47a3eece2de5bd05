#pragma once
// Still pictures: decoding of PNG, JPEG, GIF, WebP and BMP (named by their
// first bytes), the size and orientation a file announces, smooth scaling and
// JPEG encoding. Every function may run on several pool threads at once; none
// needs the UI thread.
//
// Decoding is bounded. The memory a decode holds at its peak is counted from
// the declared size and format before it starts (a progressive JPEG keeps
// the coefficients of the whole picture whatever size it is decoded at): a
// picture that would need more than DecodeLimitBytes() is refused, and the
// decodes running at one time together stay under a shared budget (a decode
// waits for room rather than allocate past it).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat::media {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// What a file announces about itself, read without decoding its pixels.
struct ImageHeader {
    PixelSize stored;  // as the pixels are stored
    int orientation = 1;  // the EXIF orientation, 1 to 8; 1 when the file has none
    // The size as shown, the orientation applied (5 to 8 swap the sides).
    PixelSize Upright() const;
};

// The header of the image file, or nothing when no installed plugin reads it.
std::optional<ImageHeader> ReadImageHeader(std::u16string_view path);

// 8-bit channels, not premultiplied.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

class Bitmap {
public:
    // Picks the decoded size from the upright size the file announces.
    using SizeChooser = std::function<PixelSize(PixelSize upright)>;

    // A picture of that size in one colour (with alpha when fill is not opaque).
    static Bitmap Filled(PixelSize size, Rgba fill);

    // The first frame of the file, turned upright by its orientation tag, at
    // the size chooseSize picks (the announced upright size when none is
    // given); the decoder reduces as it decodes where its format allows,
    // which keeps a large photo's memory near the chosen size. The file's
    // colour profile, when it has one of at most 512 KB, stays with the
    // picture, through Scaled and Flattened, into what it encodes. Nothing when
    // the file is not a whole image (unreadable, not an image, a JPEG whose
    // data stops before its end), the chosen size is empty, or the decode
    // would need more than DecodeLimitBytes().
    static std::optional<Bitmap> Decode(std::u16string_view path, const SizeChooser& chooseSize = {});

    PixelSize Size() const;
    bool HasAlpha() const;
    Rgba PixelAt(int x, int y) const;
    // Paints the rectangle (clipped to the picture) in one colour.
    void FillRect(int x, int y, int width, int height, Rgba colour);
    // Smoothly resampled to that size (area averaging when it shrinks).
    Bitmap Scaled(PixelSize size) const;
    // An opaque copy: every pixel composed over the background colour.
    Bitmap Flattened(Rgba background) const;

    // The encoded file, or an empty string when encoding failed. Quality is 0 to 100.
    std::string EncodeJpeg(int quality) const;
    std::string EncodePng() const;

    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    struct Impl;

private:
    explicit Bitmap(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The most one decode may take at its peak.
std::uint64_t DecodeLimitBytes();

// Writes the bytes as a new owner-only file at path through a temporary file
// beside it that is renamed into place: the path then holds all of them or
// nothing, and a failure leaves no file behind. Never throws.
bool WriteNewFile(std::u16string_view path, std::string_view bytes) noexcept;

}  // namespace plat::media
