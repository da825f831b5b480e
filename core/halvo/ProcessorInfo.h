#pragma once
// Identifies the processor the program runs on and measures its cycle rate.
// The profiler asks the process-wide instance whether the time-stamp counter
// may be read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace halvo {

class ProcessorInfo {
 public:
  // What to detect: bit 0 or bit 1 identifies, bit 1 measures.
  static constexpr int identify = 1;
  static constexpr int measure = 2;
  static constexpr int identify_and_measure = identify | measure;

  // Flag bits.
  static constexpr uint8_t flag_fpu = 0x01;             // a floating-point unit is present
  static constexpr uint8_t flag_tsc = 0x02;             // the time-stamp counter may be read
  static constexpr uint8_t flag_sysenter = 0x04;        // SYSENTER may be used
  static constexpr uint8_t flag_sse_arithmetic = 0x08;  // SSE arithmetic runs
  static constexpr uint8_t flag_sse_registers = 0x10;   // the SSE register test runs

  // The rate reported when it cannot be measured.
  static constexpr uint64_t fallback_cycles_per_second = 100000000ull;

  // One CPUID leaf in the stored order: EAX, EBX, EDX, ECX.
  struct Leaf {
    uint32_t eax = 0, ebx = 0, edx = 0, ecx = 0;
  };
  // Reads a standard leaf (sub-leaf 0). The default reads the processor.
  using CpuidReader = std::function<Leaf(uint32_t leaf)>;

  // Runs the detection on a thread pinned to processor `processor_index` at
  // raised priority and waits for it; with a negative index it runs on the
  // calling thread.
  ProcessorInfo(int processor_index, int what);
  // The same over fabricated identification words (tests, diagnostics).
  ProcessorInfo(int processor_index, int what, CpuidReader cpuid);
  ~ProcessorInfo();
  ProcessorInfo(const ProcessorInfo&) = delete;
  ProcessorInfo& operator=(const ProcessorInfo&) = delete;

  int architecture() const { return architecture_; }
  // The vendor number from the identification data's vendor text, or the
  // detected vendor field when there is no data.
  int vendor() const;
  uint64_t cycles_per_second() const { return cycles_per_second_; }
  uint8_t flags() const { return flags_; }

  bool has_identification() const { return data_ != nullptr; }
  // The highest standard leaf stored (valid with identification data).
  uint32_t highest_leaf() const;
  // Copies a stored leaf; false when absent.
  bool leaf(uint32_t index, Leaf& out) const;

  // Vendor number of a 12-character vendor text (EBX, EDX, ECX of leaf 0);
  // -1 for an unknown text.
  static int vendor_from_text(std::string_view text);
  // Flag bits 0..2 from leaf 1 (EAX, EDX); `rdtsc_runs` tells whether the
  // time-stamp counter can be read by this process.
  static uint8_t analyse_features(uint32_t leaf1_eax, uint32_t leaf1_edx, int vendor,
                                  bool rdtsc_runs);
  // The cycle rate against the performance counter: 20 passes, or the
  // fallback rate without flag_tsc or without a usable counter.
  static uint64_t measure_cycle_rate(uint8_t flags);

  // The most leaves kept: a processor claiming more is believed only this far.
  static constexpr uint32_t max_stored_leaf = 0xFF;

 private:
  void detect(int what, const CpuidReader& cpuid);
  void identify_processor(const CpuidReader& cpuid);
  void test_sse(uint32_t leaf1_edx);

  int architecture_ = -1;
  int vendor_ = -1;
  uint64_t cycles_per_second_ = 0;
  // Header (the highest leaf) followed by four words per leaf 0..highest.
  std::unique_ptr<uint32_t[]> data_;
  uint8_t flags_ = 0;
};

// The process-wide instance: processor 0, identified and measured on first use.
const ProcessorInfo& processor_info();

}  // namespace halvo
