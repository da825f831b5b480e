// The keyframe arithmetic against public code doing the same work, in one
// run:
//   - 4 x 4 matrix products: Matrix4::product against glm::mat4's operator*
//     and against a plain triple loop over sixteen floats (a chain of 1,000
//     products, each result feeding the next, so none is optimised away);
//   - key lookup: LinearInterpolator::evaluate on 1,000 float keys at
//     random times against std::upper_bound over a sorted vector of the
//     same keys followed by the same blend.
// Each case reports items (products or evaluations) per second; at the end a
// table gives the ratio of ours to each reference (above 1: ours is faster).
//
//   - TransformationController::apply against glm doing the same work (see
//     its section below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>
#include <string>
#include <vector>

#include "halvo/Refs.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/Matrix.h"

#include "bench_common.h"

namespace {

using halvo::mobrin::Matrix4;

constexpr int kChain = 1000;
constexpr int kKeys = 1000;
constexpr int kLookups = 4096;

// Matrices near the identity, so that long chains stay finite.
std::vector<std::array<float, 16>> RandomMatrices(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> small(-0.01f, 0.01f);
  std::vector<std::array<float, 16>> result(static_cast<size_t>(count));
  for (auto& m : result) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0 ? 1.0f : 0.0f) + small(rng);
  }
  return result;
}

// ---- matrix products ---------------------------------------------------------------

void BM_Product_Ours(benchmark::State& state) {
  const auto input = RandomMatrices(kChain, 1);
  std::vector<Matrix4> matrices;
  for (const auto& m : input) {
    float elements[16];
    std::copy(m.begin(), m.end(), elements);
    matrices.emplace_back(elements);
  }
  for (auto _ : state) {
    Matrix4 acc;
    for (const Matrix4& m : matrices) acc = Matrix4::product(acc, m);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kChain);
}

void BM_Product_Glm(benchmark::State& state) {
  const auto input = RandomMatrices(kChain, 1);
  std::vector<glm::mat4> matrices;
  for (const auto& m : input) matrices.push_back(glm::make_mat4(m.data()));
  for (auto _ : state) {
    glm::mat4 acc(1.0f);
    // Column-major: the same product with the factors swapped.
    for (const glm::mat4& m : matrices) acc = m * acc;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kChain);
}

void BM_Product_Loop(benchmark::State& state) {
  const auto matrices = RandomMatrices(kChain, 1);
  for (auto _ : state) {
    float acc[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& m : matrices) {
      float out[16];
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          float sum = 0.0f;
          for (int k = 0; k < 4; ++k) sum += acc[4 * r + k] * m[4 * k + c];
          out[4 * r + c] = sum;
        }
      }
      std::copy(out, out + 16, acc);
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kChain);
}

// ---- key lookup --------------------------------------------------------------------

using FloatKey = halvo::g::LinearKey<float>;

std::vector<FloatKey> RandomKeys() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  std::vector<FloatKey> keys;
  for (int i = 0; i < kKeys; ++i) keys.emplace_back(value(rng), static_cast<float>(i) * 0.04f);
  return keys;
}

std::vector<float> RandomTimes() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> time(-1.0f, kKeys * 0.04f + 1.0f);
  std::vector<float> times(kLookups);
  for (float& t : times) t = time(rng);
  return times;
}

void BM_Evaluate_Ours(benchmark::State& state) {
  halvo::g::LinearInterpolator<FloatKey> interpolator;
  for (const FloatKey& key : RandomKeys()) interpolator.insert(key);
  const auto times = RandomTimes();
  for (auto _ : state) {
    float sum = 0.0f;
    for (float t : times) sum += interpolator.evaluate(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_Evaluate_UpperBound(benchmark::State& state) {
  const auto keys = RandomKeys();
  const auto times = RandomTimes();
  for (auto _ : state) {
    float sum = 0.0f;
    for (float t : times) {
      const auto next = std::upper_bound(
          keys.begin(), keys.end(), t, [](float time, const FloatKey& k) { return time < k.time; });
      float v;
      if (next == keys.begin()) {
        v = keys.front().value;
      } else if (next == keys.end()) {
        v = keys.back().value;
      } else {
        const FloatKey& k0 = *(next - 1);
        const float a = (t - k0.time) / (next->time - k0.time);
        v = k0.value + (next->value - k0.value) * a;
      }
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_Product_Ours);
BENCHMARK(BM_Product_Glm);
BENCHMARK(BM_Product_Loop);
BENCHMARK(BM_Evaluate_Ours);
BENCHMARK(BM_Evaluate_UpperBound);

// ---- node transformation controllers ------------------------------------------------
// TransformationController::apply (position, rotation and scale keys, a
// pivot, looping local time) against glm doing the same work: the same
// local time, std::upper_bound over each track, a linear blend of the
// vectors, glm::slerp of the rotations and a normalisation, then the
// placement from glm's translate, mat4_cast and scale times a precomputed
// inverse pivot. Items are applies.

constexpr int kTrackKeys = 16;
constexpr int kApplies = 4096;

struct Tracks {
  std::vector<halvo::g::LinearKey<halvo::g::Vector3f>> positions, scales;
  std::vector<halvo::g::LinearKey<halvo::g::Quaternionf>> rotations;
  float end = 0.0f;
};

Tracks RandomTracks() {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  std::uniform_real_distribution<float> positive(0.5f, 2.0f);
  Tracks tracks;
  for (int i = 0; i < kTrackKeys; ++i) {
    const float t = static_cast<float>(i) * 0.25f;
    tracks.positions.push_back({halvo::g::Vector3f(value(rng), value(rng), value(rng)), t});
    tracks.scales.push_back({halvo::g::Vector3f(positive(rng), positive(rng), positive(rng)), t});
    tracks.rotations.push_back(
        {halvo::g::Quaternionf(value(rng), value(rng), value(rng), value(rng)), t});
    tracks.end = t;
  }
  return tracks;
}

// A turn, a scale and a shift, as exporters store pivots.
Matrix4 BenchPivot() {
  const float elements[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  return Matrix4(elements);
}

std::vector<float> ApplyTimes(float end) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> time(0.0f, 3.0f * end);
  std::vector<float> times(kApplies);
  for (float& t : times) t = time(rng);
  return times;
}

void BM_TransformApply_Ours(benchmark::State& state) {
  using Controller = halvo::g::TransformationController;
  const Tracks tracks = RandomTracks();
  Controller controller;
  halvo::Refs<Controller::VectorKeys> positions(new Controller::VectorKeys());
  halvo::Refs<Controller::VectorKeys> scales(new Controller::VectorKeys());
  halvo::Refs<Controller::RotationKeys> rotations(new Controller::RotationKeys());
  for (const auto& k : tracks.positions) positions->insert(k);
  for (const auto& k : tracks.scales) scales->insert(k);
  for (const auto& k : tracks.rotations) rotations->insert(k);
  for (auto* keys : {&*positions, &*scales}) {
    keys->set_first_time(0.0f);
    keys->set_last_time(tracks.end);
  }
  rotations->set_first_time(0.0f);
  rotations->set_last_time(tracks.end);
  controller.set_position_keys(positions);
  controller.set_scale_keys(scales);
  controller.set_rotation_keys(rotations);
  controller.set_pivot_matrix(BenchPivot());
  controller.compute_range();
  const auto times = ApplyTimes(tracks.end);
  for (auto _ : state) {
    float sum = 0.0f;
    for (float t : times) {
      controller.apply(t);
      sum += controller.matrix()[12];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kApplies);
}

template <class K>
typename K::value_type GlmTrackValue(const std::vector<K>& keys, float t,
                                     typename K::value_type (*blend)(const K&, const K&, float)) {
  const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](float time, const K& k) { return time < k.time; });
  if (next == keys.begin()) return keys.front().value;
  if (next == keys.end()) return keys.back().value;
  const K& k0 = *(next - 1);
  return blend(k0, *next, (t - k0.time) / (next->time - k0.time));
}

void BM_TransformApply_Glm(benchmark::State& state) {
  using VectorKey = halvo::g::LinearKey<halvo::g::Vector3f>;
  using RotationKey = halvo::g::LinearKey<halvo::g::Quaternionf>;
  const Tracks tracks = RandomTracks();
  std::vector<VectorKey> positions = tracks.positions, scales = tracks.scales;
  std::vector<RotationKey> rotations = tracks.rotations;
  // glm's column form of our row-major pivot is the same sixteen floats.
  const glm::mat4 inverse_pivot = glm::inverse(glm::make_mat4(BenchPivot().data()));
  const float start = 0.0f, end = tracks.end, length = end - start;
  auto lerp = [](const VectorKey& a, const VectorKey& b, float f) {
    return halvo::g::Vector3f(a.value.x + (b.value.x - a.value.x) * f,
                              a.value.y + (b.value.y - a.value.y) * f,
                              a.value.z + (b.value.z - a.value.z) * f);
  };
  auto slerp = [](const RotationKey& a, const RotationKey& b, float f) {
    const glm::quat q = glm::slerp(glm::quat(a.value.w, a.value.x, a.value.y, a.value.z),
                                   glm::quat(b.value.w, b.value.x, b.value.y, b.value.z), f);
    return halvo::g::Quaternionf(q.x, q.y, q.z, q.w);
  };
  const auto times = ApplyTimes(tracks.end);
  glm::mat4 matrix(1.0f);
  for (auto _ : state) {
    float sum = 0.0f;
    for (float t : times) {
      // The controller's looping local time.
      const float c = (t - start) / length;
      const float local = (c - std::floor(c)) * length + start;
      const halvo::g::Vector3f p = GlmTrackValue<VectorKey>(positions, local, +lerp);
      const halvo::g::Vector3f s = GlmTrackValue<VectorKey>(scales, local, +lerp);
      const halvo::g::Quaternionf r = GlmTrackValue<RotationKey>(rotations, local, +slerp);
      // Our rotation is that of the conjugate, for row vectors.
      const glm::quat q = glm::normalize(glm::quat(r.w, -r.x, -r.y, -r.z));
      matrix = glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * glm::mat4_cast(q);
      matrix = glm::scale(matrix, glm::vec3(s.x, s.y, s.z)) * inverse_pivot;
      sum += matrix[3][0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kApplies);
}

BENCHMARK(BM_TransformApply_Ours);
BENCHMARK(BM_TransformApply_Glm);

// Prints the runs as usual, then each of our cases as a ratio to its
// references (above 1: ours is faster).
class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-22s %14s %-24s %14s %8s\n", "case", "ours items/s", "reference", "items/s",
                "ratio");
    const struct {
      const char* ours;
      const char* reference;
    } rows[] = {
        {"BM_Product_Ours", "BM_Product_Glm"},
        {"BM_Product_Ours", "BM_Product_Loop"},
        {"BM_Evaluate_Ours", "BM_Evaluate_UpperBound"},
        {"BM_TransformApply_Ours", "BM_TransformApply_Glm"},
    };
    for (const auto& row : rows) {
      const double ours = bench_common::Rate(row.ours);
      const double theirs = bench_common::Rate(row.reference);
      if (ours <= 0) continue;
      std::printf("%-22s %14.4g %-24s %14.4g %8.3f\n", row.ours, ours, row.reference, theirs,
                  bench_common::Ratio(ours, theirs));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
