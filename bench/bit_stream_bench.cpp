// Bit stream reads and writes, and Huffman decoding of a full symbol buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "basic/bit_stream.h"
#include "basic/huffman_decoder.h"
#include "basic/huffman_encoder.h"

namespace {

// The generator starts from a fixed seed, so each run times the same bytes and results can be
// compared. The cast keeps the low 8 bits of each draw.
std::vector<uint8_t> RandomBytes(size_t count) {
    std::mt19937 random(1);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Reads a 64 KiB buffer in values of the given width.
void BM_BitStreamReadBits(benchmark::State& state) {
    const std::vector<uint8_t> bytes = RandomBytes(64 * 1024);
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    // Rounds down so that no read passes the end: at width 13, 524,288 bits give 40,329 reads and
    // 11 bits stay unread.
    const size_t reads = bytes.size() * 8 / width;
    for (auto _ : state) {
        // A new reader for each iteration starts again at the first bit; its construction is part
        // of the measured time.
        BIT_STREAM reader(bytes.data(), bytes.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < reads; ++i) {
            sum += reader.ReadBits(width);
        }
        // Keeps the sum observable, as otherwise the compiler could drop the reads.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BitStreamReadBits)->Arg(1)->Arg(5)->Arg(8)->Arg(13)->Arg(32);

void BM_BitStreamReadByte(benchmark::State& state) {
    const std::vector<uint8_t> bytes = RandomBytes(64 * 1024);
    for (auto _ : state) {
        BIT_STREAM reader(bytes.data(), bytes.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            sum += reader.ReadByte();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BitStreamReadByte);

// Writes state.range(0) bytes as 13-bit values into a new writer: the cost
// includes the growth in 4096-byte steps.
void BM_BitStreamWriteBits(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    // Rounds down: 16,384 bytes are 131,072 bits, which make 10,082 writes and fall 6 bits short.
    const size_t writes = bytes * 8 / 13;
    for (auto _ : state) {
        BIT_STREAM writer;
        for (size_t i = 0; i < writes; ++i) {
            writer.WriteBits(static_cast<uint32_t>(i), 13);
        }
        benchmark::DoNotOptimize(writer.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BitStreamWriteBits)->Arg(16 * 1024)->Arg(256 * 1024)->Arg(2 * 1024 * 1024);

// Reads a tree and decodes 16,384 text-like symbols with zero runs.
void BM_HuffmanDecode(benchmark::State& state) {
    std::mt19937 random(2);
    std::vector<uint16_t> symbols(16384);
    for (uint16_t& s : symbols) {
        const uint32_t pick = random() % 16;
        // Three picks out of 16 give a zero, about 19 percent; the others give 32 to 95.
        s = static_cast<uint16_t>(pick < 3 ? 0 : 32 + random() % 64);
    }
    // Encoding happens once, outside the timed loop. The tree goes in before the symbols because
    // the decoder reads them in that order.
    BIT_STREAM written;
    const HUFFMAN_ENCODER encoder(symbols.data(), static_cast<uint32_t>(symbols.size()));
    encoder.WriteTree(written);
    encoder.Encode(written, symbols.data(), static_cast<uint32_t>(symbols.size()));
    std::vector<uint16_t> out(symbols.size());
    for (auto _ : state) {
        BIT_STREAM reader(written.GetData(), written.GetByteLength());
        HUFFMAN_DECODER decoder;
        // The count from the tree drives Decode, and out has room for the 16,384 symbols encoded
        // above.
        const uint32_t count = decoder.ReadTree(reader);
        benchmark::DoNotOptimize(decoder.Decode(reader, out.data(), count));
    }
    // Items are symbols, so the report shows symbols per second, not bytes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * symbols.size()));
}
BENCHMARK(BM_HuffmanDecode);

}  // namespace
