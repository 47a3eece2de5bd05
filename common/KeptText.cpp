/*
 * Builds short copies of long texts and works out the memory one message record takes.
 */
#include "common/KeptText.h"

#include "platform/core/TextCut.h"

namespace veltra {

using winrt::VeltraIM::implementation::ImageSetItem;
using winrt::VeltraIM::implementation::UiMsg;

std::u16string KeptPrefix(std::u16string_view text, std::size_t maxUnits)
{
    // One unit is set aside for the "…", so maxUnits must be at least 1; the subtraction is
    // unsigned.
    const std::size_t cut = plat::ClusterCutPoint(text, maxUnits - 1);
    std::u16string kept;
    kept.reserve(cut + 1);
    kept.append(text.substr(0, cut)).push_back(u'…');
    return kept;
}

std::u16string KeptPreview(std::u16string_view text)
{
    return text.size() <= kPreviewUnits ? std::u16string(text) : KeptPrefix(text, kPreviewUnits);
}

std::size_t KeptBytes(const UiMsg& m)
{
    std::size_t units = 0;
    for (const std::u16string* s :
         {&m.text, &m.meta, &m.mediaUrl, &m.type, &m.fileName, &m.sizeText, &m.localPath, &m.localKey, &m.senderName,
          &m.senderAvatar, &m.replySenderName, &m.replyText, &m.replyType, &m.setId})
        units += s->capacity();
    for (const ImageSetItem& item : m.setItems) units += item.url.capacity() + item.localPath.capacity();
    // The string objects themselves lie inside the two sizeof terms, so units adds only their
    // buffers: a capacity of 100 units counts as 200 bytes.
    return sizeof(UiMsg) + m.setItems.capacity() * sizeof(ImageSetItem) + units * sizeof(char16_t);
}

}  // namespace veltra
