#pragma once
// The image senders' tests: the composer's fixture with picture files, the
// information dialogs collected (and closed) as they show, and waits on a
// message found by its local key.
#include <memory>
#include <string>
#include <vector>

#include "tests/composer/ComposerFixture.h"
#include "tests/composer/ImageFiles.h"

namespace veltra::test {

class ImageFixture : public ComposerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A picture file of this test: a PNG of one colour, or the bytes given.
    std::u16string Picture(const std::string& name, PixelSize size = {40, 30});
    std::u16string RawFile(const std::string& name, const std::string& bytes);
    // The message with that local key in any chat, or null.
    UiMsg* ByKey(const std::u16string& key);
    // Waits until the open chat's last message is no longer sending; it.
    UiMsg& WaitLastSettled();
    // The client message ids of the posts, oldest first.
    std::vector<std::u16string> PostedIds();

    std::vector<std::u16string> m_dialogs;
};

}  // namespace veltra::test
