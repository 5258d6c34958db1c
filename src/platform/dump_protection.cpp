#include "platform/dump_protection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace lumi {

bool KeepMemoryPrivate() {
    const rlimit none{0, 0};
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    // LeakSanitizer inspects the process through ptrace at exit, which a non-dumpable process of
    // an ordinary user refuses; sanitizer builds keep only the zero core limit.
    return noCore;
#else
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && noCore;
#endif
}

} // namespace lumi
