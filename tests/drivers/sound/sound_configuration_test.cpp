/*
 * Checks how SOUND_CONFIGURATION::Read turns text settings and a named profile into device, pool
 * and queue figures. The settings never go to Read as an argument, so a SOUND_SETTINGS has to be
 * alive and filled before the call. The tables then compare the fields of a fresh configuration
 * with the figures expected for those keys.
 */
#include "drivers/sound/sound_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/drivers/sound/sound_test_support.h"

namespace sound_configuration_test {

using SETTINGS = std::vector<std::pair<std::string, std::string>>;

TEST(SoundConfigurationTest, ProfilesFillWhatTheKeysLeaveUnset) {
    struct CASE {
        SETTINGS settings;
        int32_t rate, channels, bufferSize, poolSize, blockSize, quality;
    };
    // No config key gives the same figures as "medium", and "Custom" shows that case does not
    // matter. A single key wins over its profile: "maximum" with dev_channels 1 keeps 44100 but
    // drops to one channel. "loud" matches no profile, so what no key sets stays at -1, 0 or -2.
    // Pool and block sizes are given in kilobytes: 1 becomes 1024 and 2 becomes 2048.
    const CASE cases[] = {
        {{}, 22050, 1, 2048, 524288, 4096, 0},
        {{{"config", "MAXIMUM"}}, 44100, 2, 4096, 2097152, 8192, 3},
        {{{"config", "medium"}, {"dev_smp_rate", "16000"}}, 16000, 1, 2048, 524288, 4096, 0},
        {{{"config", "minimum"}}, 22050, 1, 2048, 262144, 4096, 0},
        {{{"config", "Custom"}}, 44100, 1, 4096, 1048576, 8192, 3},
        {{{"config", "loud"}}, -1, -1, 0, 0, 0, -2},
        {{{"config", "loud"}, {"pool_size", "1"}, {"bin_block_size", "2"}}, -1, -1, 0, 1024, 2048, -2},
        {{{"config", "maximum"}, {"dev_channels", "1"}, {"dev_buffer_size", "512"}, {"resampler_quality", "1"}},
         44100, 1, 512, 2097152, 8192, 1},
        // Kilobytes beyond 32 bits of bytes stay at the largest count.
        {{{"pool_size", "4194304"}}, 22050, 1, 2048, 2147483647, 4096, 0},
    };
    for (const CASE& c : cases) {
        // The empty case has to be told apart first, because settings[0] on an empty vector is
        // undefined.
        SCOPED_TRACE(c.settings.empty() ? std::string("no keys") : c.settings[0].second);
        sound_test::SOUND_SETTINGS settings;
        for (const auto& entry : c.settings) settings.Set(entry.first, entry.second);
        SOUND_CONFIGURATION configuration;
        configuration.Read();
        EXPECT_EQ(configuration.sampleRate, c.rate);
        EXPECT_EQ(configuration.channels, c.channels);
        EXPECT_EQ(configuration.bufferSize, c.bufferSize);
        EXPECT_EQ(configuration.poolSize, c.poolSize);
        EXPECT_EQ(configuration.blockSize, c.blockSize);
        EXPECT_EQ(configuration.resamplerQuality, c.quality);
    }
}

TEST(SoundConfigurationTest, KeysKeptAsRead) {
    sound_test::SOUND_SETTINGS settings;
    // Read before any key is set, so it serves below as the baseline for the fields that must not
    // move.
    SOUND_CONFIGURATION defaults;
    defaults.Read();
    EXPECT_EQ(defaults.bitsPerSample, 16);
    EXPECT_EQ(defaults.bufferCount, 3);
    EXPECT_TRUE(defaults.working);

    settings.Set("dev_bits", "8");
    settings.Set("dev_buffer_count", "7");
    settings.Set("working", "0");
    SOUND_CONFIGURATION configuration;
    configuration.Read();
    EXPECT_EQ(configuration.bitsPerSample, 8);
    EXPECT_EQ(configuration.bufferCount, 7);
    EXPECT_FALSE(configuration.working);
    // The buffer count changes nothing else.
    EXPECT_EQ(configuration.bufferSize, defaults.bufferSize);
    EXPECT_EQ(configuration.poolSize, defaults.poolSize);
}

TEST(SoundConfigurationTest, QueueGroups) {
    struct EXPECTED {
        const char* group;
        int32_t preFill, maximum;
    };
    struct CASE {
        SETTINGS settings;
        // Indexed by sound type. Types 0, 3 and 4 share the group "fx", so the single key
        // bc_pre_fx raises the pre-fill of all three from 2 to 3, while their maximum stays 8.
        EXPECTED types[SOUND_TYPE_COUNT];
    };
    const CASE cases[] = {
        {{}, {{"fx", 2, 8}, {"tts", 4, 12}, {"guidance", 2, 8}, {"fx", 2, 8}, {"fx", 2, 8}, {"silence", 2, 8}}},
        {{{"bc_pre_fx", "3"}},
         {{"fx", 3, 8}, {"tts", 4, 12}, {"guidance", 2, 8}, {"fx", 3, 8}, {"fx", 3, 8}, {"silence", 2, 8}}},
        {{{"bc_max_tts", "20"}, {"bc_pre_silence", "1"}, {"bc_max_guidance", "9"}},
         {{"fx", 2, 8}, {"tts", 4, 20}, {"guidance", 2, 9}, {"fx", 2, 8}, {"fx", 2, 8}, {"silence", 1, 8}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.settings.empty() ? std::string("defaults") : c.settings[0].first);
        sound_test::SOUND_SETTINGS settings;
        for (const auto& entry : c.settings) settings.Set(entry.first, entry.second);
        SOUND_CONFIGURATION configuration;
        configuration.Read();
        for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type) {
            SCOPED_TRACE(type);
            EXPECT_STREQ(configuration.queues[type].group, c.types[type].group);
            EXPECT_EQ(configuration.queues[type].preFill, c.types[type].preFill);
            EXPECT_EQ(configuration.queues[type].maximum, c.types[type].maximum);
        }
    }
}

}  // namespace sound_configuration_test
