#pragma once
// A sink that keeps every piece it is handed, to see how a writer's bytes reach a file: all of
// them, and the largest piece.
#include "platform/byte_sink.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>

namespace testsupport {

class PieceSink : public TByteSink {
public:
    using TByteSink::Write;
    void Write(const char* data, size_t size) override
    {
        bytes.append(data, qsizetype(size));
        largest = std::max(largest, size);
    }
    QByteArray bytes;
    size_t largest = 0;
};

} // namespace testsupport
