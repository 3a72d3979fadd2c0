// Whether this build runs under AddressSanitizer, whose shadow memory takes
// more address space than any `ulimit -v` a case sets: such a case runs
// without the limit, or skips.
#pragma once

namespace testkit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif
#else
inline constexpr bool addressSanitizer = false;
#endif

}  // namespace testkit
