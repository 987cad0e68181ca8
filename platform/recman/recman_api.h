// Marks what librecman gives its users; every other name stays inside the library.
#pragma once

#define RECMAN_API __attribute__((visibility("default")))
