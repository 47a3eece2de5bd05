#pragma once
// StorageFile and StorageFolder: a file or folder the user chose (through a
// picker) or the program made, known by its full path. They hold the path
// only; reading and writing go through the whole-file functions of File.h.
#include <memory>
#include <string>

namespace plat {

class StorageItem {
public:
    explicit StorageItem(std::u16string path);
    virtual ~StorageItem() = default;
    // The full file-system path, '/'-separated.
    const std::u16string& Path() const noexcept { return m_path; }
    // The last part of the path.
    std::u16string Name() const;

private:
    std::u16string m_path;
};

class StorageFile : public StorageItem {
public:
    using StorageItem::StorageItem;
};

class StorageFolder : public StorageItem {
public:
    using StorageItem::StorageItem;
};

}  // namespace plat
