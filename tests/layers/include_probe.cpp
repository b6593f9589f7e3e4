// SPDX-License-Identifier: MIT
// One header, included with a layer's include root (see CMakeLists.txt).
#include PROBE_HEADER
