#pragma once
// The C locale, for every conversion between numbers and text that must not follow the process's
// locale ("." as the decimal point).

#include <locale.h>

locale_t CLocale();
