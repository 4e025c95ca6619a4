#pragma once
// Where a writer hands its bytes as it makes them: a file being written, a block in memory. A
// large document or picture goes to its file a piece at a time, never held whole.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual void Write(const char* data, size_t size) = 0;
    void Write(const QByteArray& bytes) { Write(bytes.constData(), size_t(bytes.size())); }
};

// The bytes kept in memory, for a writer whose bytes are wanted whole.
class TByteArraySink : public TByteSink {
public:
    explicit TByteArraySink(QByteArray& out) : m_out(out) {}
    using TByteSink::Write;
    void Write(const char* data, size_t size) override { m_out.append(data, qsizetype(size)); }

private:
    QByteArray& m_out;
};

// Counts what passes through it on its way to another sink.
class TCountingSink : public TByteSink {
public:
    explicit TCountingSink(TByteSink& to) : m_to(to) {}
    using TByteSink::Write;
    void Write(const char* data, size_t size) override
    {
        m_count += size;
        m_to.Write(data, size);
    }
    uint64_t Count() const { return m_count; }

private:
    TByteSink& m_to;
    uint64_t m_count = 0;
};
