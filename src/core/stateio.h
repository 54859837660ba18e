// Little-endian byte writing and bounded reading for the save-state chunks.
//
// The chips' save and restore entries use these. A reader never reads past
// the end of the chunk it was given: a field the chunk is too short to hold
// is left as it was (Get*) or reported missing (Read* returns false), so a
// short chunk fills only what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}

    void U8(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }
    void U16(unsigned v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    // A double as its IEEE 754 bits: exact, whatever the value.
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U64(bits);
    }
    void Bytes(const void* data, std::size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

private:
    std::vector<uint8_t>& out_;
};

class StateReader {
public:
    StateReader(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    std::size_t Left() const { return left_; }

    bool Read8(uint32_t& v) { return ReadLE(1, v); }
    bool Read16(uint32_t& v) { return ReadLE(2, v); }
    bool Read32(uint32_t& v) { return ReadLE(4, v); }
    bool Read64(uint64_t& v)
    {
        if (left_ < 8)
            return Fail();
        uint32_t lo, hi;
        ReadLE(4, lo);
        ReadLE(4, hi);
        v = (static_cast<uint64_t>(hi) << 32) | lo;
        return true;
    }
    bool ReadI32(int32_t& v)
    {
        uint32_t u;
        if (!Read32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool ReadI64(int64_t& v)
    {
        uint64_t u;
        if (!Read64(u))
            return false;
        v = static_cast<int64_t>(u);
        return true;
    }
    bool ReadF64(double& v)
    {
        uint64_t bits;
        if (!Read64(bits))
            return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    bool ReadBytes(void* out, std::size_t n)
    {
        if (left_ < n)
            return Fail();
        std::memcpy(out, p_, n);
        Skip(n);
        return true;
    }
    // Whatever is left, up to n bytes: a short chunk fills the front.
    std::size_t ReadSome(void* out, std::size_t n)
    {
        const std::size_t k = n < left_ ? n : left_;
        std::memcpy(out, p_, k);
        Skip(k);
        if (k < n)
            short_ = true;
        return k;
    }
    void Skip(std::size_t n)
    {
        if (n > left_) {
            n = left_;
            short_ = true;
        }
        p_ += n;
        left_ -= n;
    }

    // Stores the field into dst only when the chunk holds it.
    template <typename T> bool Get8(T& dst) { return Get(1, dst); }
    template <typename T> bool Get16(T& dst) { return Get(2, dst); }
    template <typename T> bool Get32(T& dst) { return Get(4, dst); }

    // A read ran out of chunk.
    bool Short() const { return short_; }

private:
    bool Fail()
    {
        short_ = true;
        return false;
    }
    bool ReadLE(int n, uint32_t& v)
    {
        if (left_ < static_cast<std::size_t>(n))
            return Fail();
        v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(p_[i]) << (8 * i);
        p_ += n;
        left_ -= static_cast<std::size_t>(n);
        return true;
    }
    template <typename T> bool Get(int n, T& dst)
    {
        uint32_t v;
        if (!ReadLE(n, v))
            return false;
        dst = static_cast<T>(v);
        return true;
    }

    const uint8_t* p_;
    std::size_t left_;
    bool short_ = false;
};

// One list of a chip's fields, in the file's order, serves both
// directions, so that no field can be written and not read or the other
// way round:
//
//   template <class Io> bool Fields(Io& io, Saved& t)
//   { return io.U8(LiveRegister, t.reg) && io.I64(LiveDeadline, t.deadline); }
//
// StateSave writes each live value and ignores the temporary; StateLoad
// reads each field into its temporary, leaving the live value alone, and
// gives false at the first the chunk does not hold. The restore then
// checks the temporaries and commits them, as it always has.
class StateSave {
public:
    explicit StateSave(StateWriter& w) : w_(w) {}

    template <typename L, typename T> bool U8(const L& live, T&) { return Put(&StateWriter::U8, live); }
    template <typename L, typename T> bool U16(const L& live, T&) { return Put(&StateWriter::U16, live); }
    template <typename L, typename T> bool U32(const L& live, T&)
    {
        w_.U32(static_cast<uint32_t>(live));
        return true;
    }
    template <typename L, typename T> bool U64(const L& live, T&)
    {
        w_.U64(static_cast<uint64_t>(live));
        return true;
    }
    template <typename L, typename T> bool I32(const L& live, T&)
    {
        w_.I32(static_cast<int32_t>(live));
        return true;
    }
    template <typename L, typename T> bool I64(const L& live, T&)
    {
        w_.I64(static_cast<int64_t>(live));
        return true;
    }
    bool Bytes(const void* live, void*, std::size_t n)
    {
        w_.Bytes(live, n);
        return true;
    }

private:
    template <typename L> bool Put(void (StateWriter::*put)(unsigned), const L& live)
    {
        (w_.*put)(static_cast<unsigned>(live));
        return true;
    }

    StateWriter& w_;
};

class StateLoad {
public:
    explicit StateLoad(StateReader& r) : r_(r) {}

    template <typename L, typename T> bool U8(const L&, T& t) { return Take(&StateReader::Read8, t); }
    template <typename L, typename T> bool U16(const L&, T& t) { return Take(&StateReader::Read16, t); }
    template <typename L, typename T> bool U32(const L&, T& t) { return Take(&StateReader::Read32, t); }
    template <typename L, typename T> bool U64(const L&, T& t)
    {
        uint64_t v;
        return r_.Read64(v) && (t = static_cast<T>(v), true);
    }
    template <typename L, typename T> bool I32(const L&, T& t)
    {
        int32_t v;
        return r_.ReadI32(v) && (t = static_cast<T>(v), true);
    }
    template <typename L, typename T> bool I64(const L&, T& t)
    {
        int64_t v;
        return r_.ReadI64(v) && (t = static_cast<T>(v), true);
    }
    bool Bytes(const void*, void* t, std::size_t n) { return r_.ReadBytes(t, n); }

private:
    template <typename T> bool Take(bool (StateReader::*read)(uint32_t&), T& t)
    {
        uint32_t v;
        return (r_.*read)(v) && (t = static_cast<T>(v), true);
    }

    StateReader& r_;
};

// A CycleCount-valued deadline read from a file, brought within `before`
// cycles before and `after` cycles after `now` (the machine must never be
// asked to catch up with a deadline from the distant past, nor wait for
// one past the life of the program); "none" (INT64_MAX) stays none.
inline int64_t ClampDeadline(int64_t deadline, int64_t now, int64_t before, int64_t after)
{
    if (deadline == INT64_MAX)
        return deadline;
    if (deadline < now - before)
        return now - before;
    if (deadline > now + after)
        return now + after;
    return deadline;
}
