#pragma once
// The fuzz build compiles in C++17: clang 14 cannot read QPDF's JSON header in
// C++20 mode together with libstdc++ 12 (it instantiates std::vector's
// constexpr destructor while JSON is still incomplete). The few C++20 library
// names our code uses are supplied here; the language features it uses
// (defaulted comparisons, designated initialisers) clang accepts in C++17.
#include <version>
#if __cplusplus < 202002L
namespace std::numbers {
inline constexpr double pi = 3.141592653589793238462643383279502884;
}
#endif
