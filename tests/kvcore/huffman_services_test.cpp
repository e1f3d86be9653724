/*
 * Tests the Huffman encoder and decoder as services fetched by name from a repository. Symbols go
 * through the encoder into a BIT_STREAM, a second stream reads those bytes, and the decoder must
 * give back the same symbols. The tests also pin down the decoder's size limit, its separate
 * buffer for each thread, and the coder objects the services create for direct use.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "basic/bit_stream.h"
#include "basic/huffman_decoder.h"
#include "basic/huffman_encoder.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ihuffmandecoder.h"
#include "kvcore/interface/ihuffmanencoder.h"

namespace {

using SYMBOLS = std::vector<uint16_t>;

class HuffmanServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        repository_ = new REPOSITORY(&executable_);
        // The cast is unchecked, so the name asked for and the interface type have to belong
        // together.
        encoder_ = static_cast<IHUFFMANENCODER*>(repository_->GetService(IHUFFMANENCODER::NAME()));
        decoder_ = static_cast<IHUFFMANDECODER*>(repository_->GetService(IHUFFMANDECODER::NAME()));
        ASSERT_NE(encoder_, nullptr);
        ASSERT_NE(decoder_, nullptr);
    }
    // GoogleTest runs this even after a failed assertion in SetUp, hence the null checks. The
    // services are released before the repository they came from is deleted.
    void TearDown() override {
        if (encoder_) {
            repository_->ReleaseService(IHUFFMANENCODER::NAME(), encoder_);
        }
        if (decoder_) {
            repository_->ReleaseService(IHUFFMANDECODER::NAME(), decoder_);
        }
        delete repository_;
    }

    // Encodes through the service; the reader keeps the stream alive.
    void Encode(BIT_STREAM& stream, const SYMBOLS& symbols) {
        encoder_->EncodeSymbols(stream, symbols.data(), static_cast<uint32_t>(symbols.size()));
    }

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    IHUFFMANENCODER* encoder_ = nullptr;
    IHUFFMANDECODER* decoder_ = nullptr;
};

// Builds repeatable data below 300, with a zero at every seventh place so that one symbol is
// frequent. With seed 31, index 1 gives 31, index 7 gives 0 and index 10 gives 310 % 300 = 10.
SYMBOLS Sequence(size_t count, uint16_t seed) {
    SYMBOLS symbols(count);
    for (size_t i = 0; i < count; ++i) {
        symbols[i] = static_cast<uint16_t>(i % 7 == 0 ? 0 : (i * seed) % 300);
    }
    return symbols;
}

TEST_F(HuffmanServicesTest, TheServicesAreRegisteredUnderTheirNames) {
    EXPECT_EQ(repository_->GetImplementationName(encoder_).Compare("HUFFMANENCODER_IMP"), 0);
    EXPECT_EQ(repository_->GetImplementationName(decoder_).Compare("HUFFMANDECODER_IMP"), 0);
    EXPECT_EQ(decoder_->GetMaxSymbols(), 16384u);
}

TEST_F(HuffmanServicesTest, DecodeSymbolsTakesUpToTheBufferSize) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{10}, size_t{16384}}) {
        SCOPED_TRACE(count);
        const SYMBOLS symbols = Sequence(count, 31);
        BIT_STREAM written;
        Encode(written, symbols);
        BIT_STREAM reader(written.GetData(), written.GetByteLength());
        // A start value that matches no case, so even the empty sequence must write its count of
        // 0. It must also return a pointer that is not null.
        uint32_t produced = 99999;
        const uint16_t* decoded = decoder_->DecodeSymbols(reader, &produced);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(produced, count);
        EXPECT_EQ(SYMBOLS(decoded, decoded + produced), symbols);
    }

    // One symbol over the limit of 16384: the decoder returns null and leaves the count as it was.
    const SYMBOLS tooMany = Sequence(16385, 31);
    BIT_STREAM written;
    Encode(written, tooMany);
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    uint32_t produced = 77;
    EXPECT_EQ(decoder_->DecodeSymbols(reader, &produced), nullptr);
    EXPECT_EQ(produced, 77u);
}

TEST_F(HuffmanServicesTest, EachThreadDecodesIntoItsOwnBuffer) {
    const SYMBOLS first = Sequence(3000, 31);
    const SYMBOLS second = Sequence(2000, 77);
    BIT_STREAM firstStream;
    Encode(firstStream, first);
    BIT_STREAM secondStream;
    Encode(secondStream, second);

    BIT_STREAM reader(firstStream.GetData(), firstStream.GetByteLength());
    uint32_t produced = 0;
    // Kept across the other thread's decode. With a shared buffer, that decode would overwrite
    // these symbols before the last comparison.
    const uint16_t* mine = decoder_->DecodeSymbols(reader, &produced);
    ASSERT_NE(mine, nullptr);

    const uint16_t* theirs = nullptr;
    SYMBOLS theirResult;
    std::thread other([&] {
        BIT_STREAM otherReader(secondStream.GetData(), secondStream.GetByteLength());
        uint32_t otherCount = 0;
        theirs = decoder_->DecodeSymbols(otherReader, &otherCount);
        // The symbols are copied while the thread still runs, since its buffer is not relied on
        // afterwards. A failed decode leaves the copy empty, and the comparison with the second
        // sequence catches it.
        if (theirs) {
            theirResult.assign(theirs, theirs + otherCount);
        }
    });
    // After the join the variables written by the thread can be read without a lock.
    other.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirResult, second);
    EXPECT_EQ(SYMBOLS(mine, mine + produced), first);
}

TEST_F(HuffmanServicesTest, CreatedCodersWorkTogether) {
    const SYMBOLS text{u'h', u'i', 0, 0, 0, 0, 0, u'!', 0};
    HUFFMAN_ENCODER* encoder = encoder_->CreateEncoder(text.data(), static_cast<uint32_t>(text.size()));
    HUFFMAN_DECODER* decoder = decoder_->CreateDecoder();
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    // There is no tree until ReadTree has run.
    EXPECT_EQ(decoder->GetRoot(), nullptr);

    BIT_STREAM written;
    // The tree goes first, and the reader below must take the parts in the same order.
    encoder->WriteTree(written);
    encoder->Encode(written, text.data(), static_cast<uint32_t>(text.size()));
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    ASSERT_EQ(decoder->ReadTree(reader), text.size());
    uint16_t out[16] = {};
    // Stops after the first 0 and counts it: h, i, 0 makes 3, although 9 symbols were written.
    EXPECT_EQ(decoder->DecodeUntil(reader, out, 16, 0), 3u);
    EXPECT_EQ(SYMBOLS(out, out + 3), (SYMBOLS{u'h', u'i', 0}));
    // Created coders belong to the caller and are not released through the service.
    delete encoder;
    delete decoder;
}

}  // namespace
