#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// A fuzz target: one input, any bytes. It must not crash, hang or trip the
// sanitizers, and aborts (Q_ASSERT_X / qFatal) when a promise of the code under
// test is broken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Inputs that reach deep into the target; the driver mutates them.
QList<QByteArray> FuzzSeeds();
