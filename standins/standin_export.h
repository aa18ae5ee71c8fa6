// Marks the functions a stand-in shared library offers to the rest of the process.
#pragma once
#define STANDIN_API __attribute__((visibility("default")))
