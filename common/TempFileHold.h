#pragma once
// Files of the private temporary folder that work in progress holds: an
// upload reads one, a download writes one. Clearing the temporary files
// passes them by while they are held.
#include <string>
#include <string_view>

namespace veltra {

class TempFileHold {
public:
    TempFileHold() = default;
    // Holds the path until this hold ends; the same path may be held twice.
    explicit TempFileHold(std::u16string path);
    ~TempFileHold();
    TempFileHold(TempFileHold&& other) noexcept;
    TempFileHold& operator=(TempFileHold&& other) noexcept;
    TempFileHold(const TempFileHold&) = delete;
    TempFileHold& operator=(const TempFileHold&) = delete;

private:
    void Release() noexcept;
    std::u16string m_path;
};

// Whether some hold of any thread has that exact path.
bool IsTempFileHeld(std::u16string_view path);

}  // namespace veltra
