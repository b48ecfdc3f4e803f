// Read by moc before each header. moc's predefined macros claim C++17, so a header that reaches
// <concepts> before any other standard header leaves the library's configuration macros undefined
// and moc fails to parse it; one standard header first defines them.
#include <cstddef>
