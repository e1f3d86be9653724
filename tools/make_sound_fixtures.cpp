// Writes the sound fixtures the driver tests decode, into the folder given
// as the only argument:
//   sine_mono.wav    8 s of 440 Hz, 22050 Hz mono 16 bits (for oggenc)
//   sine_stereo.wav  4 s of 440 Hz, 44100 Hz stereo 16 bits (for oggenc)
//   sine_short.wav   0.2 s of 440 Hz, 22050 Hz mono 16 bits (for oggenc)
//   prompt_v1.spx    1.5 s of 440 Hz, narrow-band 8000 Hz, 6-byte header
//   prompt_v0.spx    the same frames behind a 5-byte header
// The ".spx" files are a header {version, frame bytes, big-endian rate,
// mode[, setting]} and the encoded frames back to back. This program uses
// the Speex encoder only; it never links a Vorbis library.
#include <speex/speex.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

std::vector<int16_t> Sine(int rate, int channels, double seconds, double frequency) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        const int16_t value = static_cast<int16_t>(12000.0 * std::sin(2.0 * PI * frequency * i / rate));
        for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate * channels * 2));
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (int16_t sample : samples) Put16(out, static_cast<uint16_t>(sample));
    return WriteFile(path, out);
}

// The encoded frames, all of one size (returned in frameBytes); empty
// when the encoder made frames of different sizes.
std::vector<uint8_t> EncodeSpeex(const std::vector<int16_t>& samples, int* frameBytes) {
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<uint8_t> frames;
    *frameBytes = 0;
    for (size_t at = 0; at + static_cast<size_t>(frameSize) <= samples.size(); at += static_cast<size_t>(frameSize)) {
        std::vector<spx_int16_t> frame(samples.begin() + static_cast<long>(at),
                                       samples.begin() + static_cast<long>(at) + frameSize);
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame.data(), &bits);
        char encoded[256];
        const int n = speex_bits_write(&bits, encoded, sizeof(encoded));
        if (*frameBytes != 0 && n != *frameBytes) frames.clear();
        if (*frameBytes != 0 && n != *frameBytes) break;
        *frameBytes = n;
        frames.insert(frames.end(), encoded, encoded + n);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_fixtures OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteWav(folder + "/sine_mono.wav", 22050, 1, Sine(22050, 1, 8.0, 440.0)) ||
        !WriteWav(folder + "/sine_stereo.wav", 44100, 2, Sine(44100, 2, 4.0, 440.0)) ||
        !WriteWav(folder + "/sine_short.wav", 22050, 1, Sine(22050, 1, 0.2, 440.0))) {
        std::fprintf(stderr, "make_sound_fixtures: cannot write the WAV files\n");
        return 1;
    }
    int frameBytes = 0;
    const std::vector<uint8_t> frames = EncodeSpeex(Sine(8000, 1, 1.5, 440.0), &frameBytes);
    if (frames.empty() || frameBytes <= 0 || frameBytes > 255) {
        std::fprintf(stderr, "make_sound_fixtures: the Speex frames are not of one size\n");
        return 1;
    }
    const uint8_t size = static_cast<uint8_t>(frameBytes);
    std::vector<uint8_t> v1{1, size, 8000 >> 8, 8000 & 0xFF, 0, 6};
    v1.insert(v1.end(), frames.begin(), frames.end());
    std::vector<uint8_t> v0{0, size, 8000 >> 8, 8000 & 0xFF, 0};
    v0.insert(v0.end(), frames.begin(), frames.end());
    if (!WriteFile(folder + "/prompt_v1.spx", v1) || !WriteFile(folder + "/prompt_v0.spx", v0)) {
        std::fprintf(stderr, "make_sound_fixtures: cannot write the .spx files\n");
        return 1;
    }
    return 0;
}
