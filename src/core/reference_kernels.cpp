#include "core/reference_kernels.h"

namespace selvane::core {

namespace {
bool useReference = false;
}

bool referenceKernels() {
    return useReference;
}

void setReferenceKernels(bool on) {
    useReference = on;
}

}  // namespace selvane::core
