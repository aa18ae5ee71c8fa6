// Marks a function a deliverable exports to the rest of the process (plain C name,
// default visibility; everything else stays hidden).
#pragma once
#define BREV_EXPORT extern "C" __attribute__((visibility("default")))
