// Placeholder until the lines are drawn.
#include "bench_common.h"
int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
