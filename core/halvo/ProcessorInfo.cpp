#include "halvo/ProcessorInfo.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

#if defined(__x86_64__) || defined(__i386__)
#define HALVO_X86 1
#include <cpuid.h>
#include <xmmintrin.h>
#else
#define HALVO_X86 0
#endif

namespace halvo {

namespace {

#if HALVO_X86
ProcessorInfo::Leaf read_processor_leaf(uint32_t leaf) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
  return ProcessorInfo::Leaf{eax, ebx, edx, ecx};
}

// FNINIT must leave no exception flag set and the default control word.
bool fpu_test() {
  uint16_t status = 0xFFFF;
  uint16_t control = 0;
  __asm__ __volatile__("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
  return (status & 0x3F) == 0 && (control & 0x103F) == 0x3F;
}
#endif

// The processor's own CPUID; none where the instruction does not exist.
ProcessorInfo::CpuidReader default_cpuid_reader() {
#if HALVO_X86
  return read_processor_leaf;
#else
  return {};
#endif
}

constexpr uint32_t edx_fpu = 1u << 0;
constexpr uint32_t edx_tsc = 1u << 4;
constexpr uint32_t edx_sep = 1u << 11;
constexpr uint32_t edx_fxsr = 1u << 24;
constexpr uint32_t edx_sse = 1u << 25;

}  // namespace

ProcessorInfo::ProcessorInfo(int processor_index, int what)
    : ProcessorInfo(processor_index, what, default_cpuid_reader()) {}

ProcessorInfo::ProcessorInfo(int processor_index, int what, CpuidReader cpuid) {
  if (processor_index < 0) {
    detect(what, cpuid);
    return;
  }
  // Measure on a thread of its own, pinned to one processor at raised
  // priority, so that both counters are read on the same core undisturbed.
  // Linux may refuse either; a measurement on an unpinned thread is merely
  // less exact, so the detection runs anyway.
  std::exception_ptr failure;
  try {
    std::thread worker([&] {
      platform::begin_worker_thread("cpu-measure");
      try {
        platform::raise_thread_priority();
        platform::pin_thread_to_processor(static_cast<unsigned>(processor_index));
        detect(what, cpuid);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    worker.join();
  } catch (const std::system_error&) {
    // No thread could be made: nothing is detected, as when the processor
    // cannot be chosen.
    return;
  }
  if (failure) std::rethrow_exception(failure);
}

ProcessorInfo::~ProcessorInfo() = default;

void ProcessorInfo::detect(int what, const CpuidReader& cpuid) {
  // On x86-64 the alignment-check and ID flags of EFLAGS can always be
  // toggled, so the processor is at least a 486 with CPUID; toggling them
  // here would only risk alignment faults while the check is on.
  //
  // The old division test for Cyrix processors is not run: no Cyrix
  // processor implements x86-64, DIV leaves the flags undefined on the
  // processors that do (so the test could name any of them Cyrix), and
  // SAHF/LAHF fault in 64-bit mode on early x86-64 processors.
  architecture_ = 3;
  bool cpuid_available = false;
#if HALVO_X86
  architecture_ = 4;
  cpuid_available = static_cast<bool>(cpuid);
#endif
  if (!cpuid_available) return;

  if ((what & identify_and_measure) != 0) identify_processor(cpuid);
  if ((what & measure) != 0) cycles_per_second_ = measure_cycle_rate(flags_);
}

void ProcessorInfo::identify_processor(const CpuidReader& cpuid) {
  const Leaf leaf0 = cpuid(0);
  const uint32_t highest = std::min(leaf0.eax, max_stored_leaf);
  data_.reset(new (std::nothrow) uint32_t[1 + 4 * (static_cast<size_t>(highest) + 1)]);
  if (data_ != nullptr) {
    data_[0] = highest;
    for (uint32_t i = 0; i <= highest; ++i) {
      const Leaf l = i == 0 ? leaf0 : cpuid(i);
      uint32_t* words = &data_[1 + 4 * static_cast<size_t>(i)];
      words[0] = l.eax;
      words[1] = l.ebx;
      words[2] = l.edx;
      words[3] = l.ecx;
    }
  }

  Leaf leaf1;
  if (leaf(1, leaf1)) {
    flags_ |=
        analyse_features(leaf1.eax, leaf1.edx, vendor(), platform::clock::has_cycle_counter());
    if ((leaf1.edx & edx_sse) != 0) test_sse(leaf1.edx);
  } else {
#if HALVO_X86
    // Without the feature words the floating-point unit is tested directly.
    if (fpu_test()) flags_ |= flag_fpu;
#endif
  }
}

void ProcessorInfo::test_sse(uint32_t leaf1_edx) {
#if HALVO_X86
  // On x86-64 the system always runs SSE code, so the instructions below
  // complete; they are still executed, as the flags promise.
  volatile float sink = 0.0f;
  if ((leaf1_edx & edx_fxsr) != 0) {
    const __m128 sum = _mm_add_ps(_mm_set1_ps(1.0f), _mm_set1_ps(2.0f));
    sink = _mm_cvtss_f32(sum);
    flags_ |= flag_sse_arithmetic;
  }
  const unsigned saved_csr = _mm_getcsr();
  _mm_setcsr(saved_csr & ~0x200u);  // divide-by-zero unmasked
  const float ones[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  __m128 value = _mm_setzero_ps();
  value = _mm_loadu_ps(&ones[1]);  // deliberately unaligned
  sink = _mm_cvtss_f32(value);
  flags_ |= flag_sse_registers;
  _mm_setcsr(saved_csr);
  (void)sink;
#else
  (void)leaf1_edx;
#endif
}

int ProcessorInfo::vendor() const {
  if (data_ == nullptr) return vendor_;
  // Leaf 0 is stored EAX, EBX, EDX, ECX: the vendor text is EBX, EDX, ECX.
  char text[12];
  std::memcpy(text, &data_[2], sizeof text);
  return vendor_from_text(std::string_view(text, sizeof text));
}

uint32_t ProcessorInfo::highest_leaf() const { return data_ != nullptr ? data_[0] : 0; }

bool ProcessorInfo::leaf(uint32_t index, Leaf& out) const {
  if (data_ == nullptr || index > data_[0]) return false;
  const uint32_t* words = &data_[1 + 4 * static_cast<size_t>(index)];
  out = Leaf{words[0], words[1], words[2], words[3]};
  return true;
}

int ProcessorInfo::vendor_from_text(std::string_view text) {
  static constexpr struct {
    const char* text;
    int vendor;
  } vendors[] = {
      {"GenuineIntel", 0}, {"AuthenticAMD", 1}, {"AMD ISBETTER", 1},
      {"CyrixInstead", 2}, {"CentaurHauls", 3}, {"UMC UMC UMC ", 4},
      {"NexGenDriven", 5}, {"RiseRiseRise", 6}, {"GenuineTMx86", 7},
  };
  for (const auto& v : vendors) {
    if (text == v.text) return v.vendor;
  }
  return -1;
}

uint8_t ProcessorInfo::analyse_features(uint32_t leaf1_eax, uint32_t leaf1_edx, int vendor,
                                        bool rdtsc_runs) {
  uint8_t flags = 0;
  if ((leaf1_edx & edx_fpu) != 0) flags |= flag_fpu;
  if ((leaf1_edx & edx_tsc) != 0 && rdtsc_runs) flags |= flag_tsc;
  if ((leaf1_edx & edx_sep) != 0) {
    const uint32_t family = (leaf1_eax >> 8) & 0xF;
    const uint32_t model = (leaf1_eax >> 4) & 0xF;
    const uint32_t stepping = leaf1_eax & 0xF;
    // Early Pentium Pro parts report SEP without supporting it.
    const bool false_report = vendor == 0 && family == 6 && model < 3 && stepping < 3;
    if (!false_report) flags |= flag_sysenter;
  }
  return flags;
}

uint64_t ProcessorInfo::measure_cycle_rate(uint8_t flags) {
  if ((flags & flag_tsc) == 0) return fallback_cycles_per_second;
  const uint64_t frequency = platform::clock::perf_frequency();
  if (frequency == 0) return fallback_cycles_per_second;

  constexpr int passes = 20;
  uint64_t sum = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const uint64_t counter_start = platform::clock::perf_counter();
    const uint64_t cycles_start = platform::clock::cycle_counter();
    uint64_t counter_end = counter_start;
    for (int i = 0; i < 1000; ++i) counter_end = platform::clock::perf_counter();
    const uint64_t cycles_end = platform::clock::cycle_counter();
    // A counter that stood still or ran backwards (another core's cycle
    // counter) gives no rate at all.
    if (counter_end <= counter_start || cycles_end < cycles_start)
      return fallback_cycles_per_second;
    sum += static_cast<uint64_t>(static_cast<unsigned __int128>(cycles_end - cycles_start) *
                                 frequency / (counter_end - counter_start));
  }
  return sum / passes;
}

const ProcessorInfo& processor_info() {
  static const ProcessorInfo instance(0, ProcessorInfo::identify_and_measure);
  return instance;
}

}  // namespace halvo
