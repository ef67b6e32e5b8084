// Google Benchmark's entry point with a Qt application object, which the engine's process
// and thread classes need.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
