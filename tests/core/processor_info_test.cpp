/*
 * Checks how ProcessorInfo turns CPUID words into a vendor, feature flags and a cycle rate, and
 * how the profiling clock is chosen from them. Most detection tests pass a scripted CPUID reader
 * to the constructor, so they see the same processor on every machine; the rate tests replace the
 * platform clock, which the whole process shares and which must be put back afterwards. A few
 * tests use the real processor and clock, and there only minimum guarantees are checked. Tests
 * that construct a ProcessorInfo to run the identification are, apart from the vendor table, built
 * for x86-64 only.
 */
#include "halvo/ProcessorInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "halvo/Profile.h"
#include "platform/clock.h"

namespace {

using halvo::ProcessorInfo;

constexpr uint32_t kFpu = 1u << 0;
constexpr uint32_t kTsc = 1u << 4;
constexpr uint32_t kSep = 1u << 11;
constexpr uint32_t kFxsr = 1u << 24;
constexpr uint32_t kSse = 1u << 25;

// Packs the fields as CPUID leaf 1 does: family 6, model 15, stepping 1 give 0x6F1. Each value
// must stay below 16, or it would spill into the neighbouring field.
uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping) {
  return (family << 8) | (model << 4) | stepping;
}

// A processor made up of CPUID words: leaf 0 names the vendor, leaf 1
// carries the features; other leaves read as their own number.
struct FakeCpu {
  // Must hold at least 12 characters, because the reader copies three groups of four from it.
  std::string vendor = "GenuineIntel";
  uint32_t highest = 1;
  uint32_t leaf1_eax = signature(6, 15, 1);
  uint32_t leaf1_edx = kFpu | kTsc | kSep | kFxsr | kSse;
  int reads = 0;

  ProcessorInfo::CpuidReader reader() {
    // The lambda keeps a pointer to this object, so the FakeCpu must outlive the reader, and
    // changes to its fields show in later reads.
    return [this](uint32_t leaf) {
      ++reads;
      ProcessorInfo::Leaf words{leaf, leaf, leaf, leaf};
      if (leaf == 0) {
        words.eax = highest;
        // The vendor text is spread over EBX, EDX and ECX in that order, not alphabetically:
        // "Genu", "ineI" and "ntel" for "GenuineIntel".
        std::memcpy(&words.ebx, vendor.data() + 0, 4);
        std::memcpy(&words.edx, vendor.data() + 4, 4);
        std::memcpy(&words.ecx, vendor.data() + 8, 4);
      } else if (leaf == 1) {
        words.eax = leaf1_eax;
        words.edx = leaf1_edx;
      }
      return words;
    };
  }
};

// The platform clock answers "moved by one step" at every reading.
class SteppingClock : public platform::clock::Source {
 public:
  // Moves at each reading, so two readings never have the same value and an elapsed time is never
  // zero.
  uint64_t now_ns() override { return now_ += 7; }

 private:
  uint64_t now_ = 0;
};

class ClockReplaced : public ::testing::Test {
 protected:
  // The test clocks are locals of the test bodies, so the pointer to one must be dropped before
  // another test reads the time.
  void TearDown() override { platform::clock::set_source(nullptr); }
};

TEST(ProcessorInfoVendor, VendorTextsMapToTheirNumbers) {
  const struct {
    const char* text;
    int vendor;
  } cases[] = {
      {"GenuineIntel", 0},   {"AuthenticAMD", 1},  {"AMD ISBETTER", 1},  {"CyrixInstead", 2},
      {"CentaurHauls", 3},   {"UMC UMC UMC ", 4},  {"NexGenDriven", 5},  {"RiseRiseRise", 6},
      {"GenuineTMx86", 7},   {"HygonGenuine", -1}, {"genuineintel", -1}, {"", -1},
      {"GenuineIntelX", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessorInfo::vendor_from_text(c.text), c.vendor) << c.text;
    // Shorter and longer texts cannot come out of the three registers, so they are tried on
    // vendor_from_text alone.
    if (std::strlen(c.text) != 12) continue;
    FakeCpu cpu;
    cpu.vendor = c.text;
    ProcessorInfo info(-1, ProcessorInfo::identify, cpu.reader());
    EXPECT_EQ(info.vendor(), c.vendor) << c.text;
  }
}

// SEP is dropped for vendor 0 and family 6 when model and stepping are both low: model 1 stepping
// 2 loses it, while model 3 stepping 2 and model 1 stepping 3 keep it. Another vendor or family
// with the same numbers keeps it as well. The TSC bit counts only if the instruction can really be
// run.
TEST(ProcessorInfoFeatures, AnalysisOfLeafOne) {
  const struct {
    const char* name;
    uint32_t eax;
    uint32_t edx;
    int vendor;
    bool rdtsc_runs;
    uint8_t flags;
  } cases[] = {
      {"nothing reported", signature(6, 15, 1), 0, 0, true, 0},
      {"fpu only", signature(5, 2, 0), kFpu, 0, true, ProcessorInfo::flag_fpu},
      {"tsc readable", signature(6, 15, 1), kTsc, 0, true, ProcessorInfo::flag_tsc},
      {"tsc barred by the system", signature(6, 15, 1), kTsc, 0, false, 0},
      {"sep on a later model", signature(6, 3, 2), kSep, 0, true, ProcessorInfo::flag_sysenter},
      {"sep on a later stepping", signature(6, 1, 3), kSep, 0, true, ProcessorInfo::flag_sysenter},
      {"early Pentium Pro claims sep", signature(6, 1, 2), kSep, 0, true, 0},
      {"model 0 stepping 0 claims sep", signature(6, 0, 0), kSep, 0, true, 0},
      {"same signature, other vendor", signature(6, 1, 2), kSep, 1, true,
       ProcessorInfo::flag_sysenter},
      {"same model, other family", signature(15, 1, 2), kSep, 0, true,
       ProcessorInfo::flag_sysenter},
      {"all three", signature(6, 1, 2), kFpu | kTsc | kSep, 0, true,
       ProcessorInfo::flag_fpu | ProcessorInfo::flag_tsc},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessorInfo::analyse_features(c.eax, c.edx, c.vendor, c.rdtsc_runs), c.flags)
        << c.name;
  }
}

TEST(ProcessorInfoDetection, StartsUndetected) {
  FakeCpu cpu;
  ProcessorInfo info(-1, 0, cpu.reader());
  EXPECT_FALSE(info.has_identification());
  EXPECT_EQ(info.flags(), 0);
  EXPECT_EQ(info.cycles_per_second(), 0u);
  EXPECT_EQ(info.vendor(), -1);
  // Without the identify option the constructor must not touch the reader at all.
  EXPECT_EQ(cpu.reads, 0);
}

#if defined(__x86_64__)

TEST(ProcessorInfoDetection, StoresEveryStandardLeafInItsOrder) {
  FakeCpu cpu;
  cpu.highest = 5;
  for (int index : {-1, 0}) {  // on the calling thread and on a detection thread
    // Both passes share one FakeCpu, so the count starts again for each.
    cpu.reads = 0;
    ProcessorInfo info(index, ProcessorInfo::identify, cpu.reader());
    EXPECT_EQ(info.architecture(), 4);
    ASSERT_TRUE(info.has_identification());
    EXPECT_EQ(info.highest_leaf(), 5u);
    // Leaves 0 to 5, each read exactly once.
    EXPECT_EQ(cpu.reads, 6);
    ProcessorInfo::Leaf leaf;
    ASSERT_TRUE(info.leaf(4, leaf));
    // The fake answers leaf 4 with 4 in every register, so a leaf stored in the wrong slot would
    // show here.
    EXPECT_EQ(leaf.eax, 4u);
    EXPECT_EQ(leaf.ecx, 4u);
    ASSERT_TRUE(info.leaf(1, leaf));
    EXPECT_EQ(leaf.eax, cpu.leaf1_eax);
    EXPECT_EQ(leaf.edx, cpu.leaf1_edx);
    EXPECT_FALSE(info.leaf(6, leaf));
    EXPECT_EQ(info.vendor(), 0);
    EXPECT_EQ(info.cycles_per_second(), 0u);  // not asked to measure
  }
}

TEST(ProcessorInfoDetection, AbsurdHighestLeafIsBelievedOnlySoFar) {
  FakeCpu cpu;
  cpu.highest = 0xFFFFFFFFu;
  ProcessorInfo info(-1, ProcessorInfo::identify, cpu.reader());
  ASSERT_TRUE(info.has_identification());
  // The reported number is cut to what can be stored. Without the limit the loop would ask for
  // over four billion leaves; the count below adds one for leaf 0.
  EXPECT_EQ(info.highest_leaf(), ProcessorInfo::max_stored_leaf);
  EXPECT_EQ(cpu.reads, static_cast<int>(ProcessorInfo::max_stored_leaf) + 1);
}

TEST(ProcessorInfoDetection, WithoutLeafOneTheFpuIsTestedDirectly) {
  FakeCpu cpu;
  // The fake would still report TSC and SSE in leaf 1, so seeing the FPU flag alone proves that
  // leaf 1 is neither read nor trusted beyond the reported limit.
  cpu.highest = 0;
  ProcessorInfo info(-1, ProcessorInfo::identify, cpu.reader());
  EXPECT_EQ(info.flags(), ProcessorInfo::flag_fpu);  // every x86-64 has one
}

TEST(ProcessorInfoDetection, SseFlagsFollowTheReportedFeatures) {
  const uint8_t sse_flags = ProcessorInfo::flag_sse_arithmetic | ProcessorInfo::flag_sse_registers;
  const struct {
    uint32_t edx;
    uint8_t flags;
  } cases[] = {
      {kFxsr | kSse, sse_flags},
      {kSse, ProcessorInfo::flag_sse_registers},  // no FXSR: no arithmetic test
      {kFxsr, 0},
      {0, 0},
  };
  for (const auto& c : cases) {
    FakeCpu cpu;
    cpu.leaf1_edx = c.edx;
    ProcessorInfo info(-1, ProcessorInfo::identify, cpu.reader());
    // Masks out the other flags, since the table is about the two SSE flags alone.
    EXPECT_EQ(info.flags() & sse_flags, c.flags) << std::hex << c.edx;
  }
}

TEST(ProcessorInfoDetection, EarlyPentiumProGetsNoSysenter) {
  FakeCpu cpu;
  cpu.leaf1_eax = signature(6, 1, 2);
  cpu.leaf1_edx = kFpu | kSep;
  ProcessorInfo info(-1, ProcessorInfo::identify, cpu.reader());
  EXPECT_EQ(info.flags() & ProcessorInfo::flag_sysenter, 0);
  EXPECT_NE(info.flags() & ProcessorInfo::flag_fpu, 0);

  // The same signature from another vendor: the reader sees the changed text at its next call, and
  // the SEP bit is now believed.
  cpu.vendor = "AuthenticAMD";
  ProcessorInfo amd(-1, ProcessorInfo::identify, cpu.reader());
  EXPECT_NE(amd.flags() & ProcessorInfo::flag_sysenter, 0);
}

TEST(ProcessorInfoDetection, NoTimeStampCounterMeansFallbackRateAndTickClockForProfiling) {
  FakeCpu cpu;
  cpu.leaf1_edx = kFpu | kSep | kFxsr | kSse;  // TSC bit clear
  ProcessorInfo info(0, ProcessorInfo::identify_and_measure, cpu.reader());
  EXPECT_EQ(info.flags() & ProcessorInfo::flag_tsc, 0);
  EXPECT_EQ(info.cycles_per_second(), 100000000u);

  const halvo::ProfileClockSettings clock = halvo::profile_clock_settings(info);
  EXPECT_FALSE(clock.cycle_counter);
  // The fallback rate of 100000000 is not passed on as the profiling frequency; the tick clock
  // brings its own.
  EXPECT_EQ(clock.frequency, halvo::timer_frequency());
}

TEST(ProcessorInfoDetection, TimeStampCounterDrivesTheProfilingClock) {
  FakeCpu cpu;
  ProcessorInfo info(0, ProcessorInfo::identify_and_measure, cpu.reader());
  ASSERT_NE(info.flags() & ProcessorInfo::flag_tsc, 0);
  const halvo::ProfileClockSettings clock = halvo::profile_clock_settings(info);
  EXPECT_TRUE(clock.cycle_counter);
  EXPECT_EQ(clock.frequency, info.cycles_per_second());
}

TEST(ProcessorInfoDetection, TheProcessorItself) {
  const ProcessorInfo& info = halvo::processor_info();
  // Both calls must return the same object, so callers may keep the reference.
  EXPECT_EQ(&info, &halvo::processor_info());
  EXPECT_EQ(info.architecture(), 4);
  ASSERT_TRUE(info.has_identification());
  EXPECT_GE(info.highest_leaf(), 1u);
  // Every x86-64 processor has these, and Linux lets a process use them.
  const uint8_t always = ProcessorInfo::flag_fpu | ProcessorInfo::flag_tsc |
                         ProcessorInfo::flag_sse_arithmetic | ProcessorInfo::flag_sse_registers;
  EXPECT_EQ(info.flags() & always, always);
  EXPECT_GT(info.cycles_per_second(), 0u);
}

#endif  // __x86_64__

using CycleRate = ClockReplaced;

TEST_F(CycleRate, WithoutTimeStampCounterIsTheFallbackRate) {
  SteppingClock clock;
  // This clock does advance, so the fallback can come only from the missing TSC flag.
  platform::clock::set_source(&clock);
  EXPECT_EQ(ProcessorInfo::measure_cycle_rate(0), 100000000u);
  EXPECT_EQ(ProcessorInfo::measure_cycle_rate(ProcessorInfo::flag_fpu), 100000000u);
}

TEST_F(CycleRate, IsCyclesPerCounterSecond) {
  // Both counters read the same stepping source here: one cycle per
  // counter nanosecond, so the rate is the counter frequency.
  SteppingClock clock;
  platform::clock::set_source(&clock);
  // The result must match exactly, so both spans have to cover the same number of 7 ns steps. An
  // extra clock reading inside one span alone would shift the rate.
  EXPECT_EQ(ProcessorInfo::measure_cycle_rate(ProcessorInfo::flag_tsc),
            platform::clock::perf_frequency());
}

TEST_F(CycleRate, CounterThatStandsStillGivesTheFallbackNotADivisionByZero) {
  // Nothing advances this clock, so the elapsed counter time is zero. The measurement must still
  // end, without waiting for the clock to move.
  platform::clock::ManualClock clock(1000);
  platform::clock::set_source(&clock);
  EXPECT_EQ(ProcessorInfo::measure_cycle_rate(ProcessorInfo::flag_tsc), 100000000u);
}

TEST(CycleRateReal, MeasuresOnAnUnpinnedThreadToo) {
  // Pinning may be refused; the measurement still runs.
  std::thread worker([] {
    const uint64_t rate = ProcessorInfo::measure_cycle_rate(ProcessorInfo::flag_tsc);
    EXPECT_GT(rate, 0u);
  });
  // A std::thread that is destroyed while still joinable ends the program, and the expectation
  // inside must finish before the test does.
  worker.join();
}

}  // namespace
