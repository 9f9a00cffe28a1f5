// Forced ahead of every source of the base library and of the process model
// (see CMakeLists.txt): neither needs a display, and so that it stays so,
// any X header, each of which declares these names, fails to compile there.
#pragma once

#pragma GCC poison XID Display
