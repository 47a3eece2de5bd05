#include "platform/core/StorageFile.h"

namespace plat {

StorageItem::StorageItem(std::u16string path) : m_path(std::move(path))
{}

std::u16string StorageItem::Name() const
{
    const auto slash = m_path.find_last_of(u'/');
    return slash == std::u16string::npos ? m_path : m_path.substr(slash + 1);
}

}  // namespace plat
