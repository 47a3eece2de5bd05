#pragma once
// Whether the program is built with a sanitizer. Its shadow memory and
// bookkeeping make resident memory the sanitizer's, not the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELTRA_TEST_SANITIZED 1
#endif
#endif

namespace veltra::test {

#ifdef VELTRA_TEST_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The reason a test of resident memory gives for not running under a sanitizer.
inline constexpr const char* kResidentMemoryUnderSanitizer =
    "resident memory is not measured under a sanitizer: its shadow memory and quarantine swamp the figure";

}  // namespace veltra::test
