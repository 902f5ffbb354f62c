// Runs a fuzz target for a fixed time without libFuzzer, so that it runs in
// every build (the sanitizer build in particular): the seeds first, then
// random mutations of them (bytes flipped, inserted, removed, pieces of two
// seeds spliced). VL_FUZZ_SECONDS sets the time (default 2), VL_FUZZ_SEED the
// random seed (default: new each run, printed, so that a failure can be run
// again).

#include "fuzzdriver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

namespace {

QByteArray mutate(QByteArray input, const QList<QByteArray> &seeds, QRandomGenerator &rng)
{
    const int steps = 1 + int(rng.bounded(8));
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = input.isEmpty() ? 0 : qsizetype(rng.bounded(quint32(input.size())));
        switch (rng.bounded(6)) {
        case 0:
            if (!input.isEmpty())
                input[at] = char(input[at] ^ (1 << rng.bounded(8)));
            break;
        case 1:
            input.insert(at, char(rng.bounded(256)));
            break;
        case 2:
            if (!input.isEmpty())
                input.remove(at, 1 + rng.bounded(quint32(qMin<qsizetype>(16, input.size() - at))));
            break;
        case 3: {
            // Characters that mean something to the targets.
            static const char special[] = { '\t', ' ', '\r', '\n', '\0', '\xff', '\x80', '/', ':' };
            input.insert(at, special[rng.bounded(int(sizeof special))]);
            break;
        }
        case 4: {
            const QByteArray &other = seeds.at(rng.bounded(int(seeds.size())));
            if (!other.isEmpty()) {
                const qsizetype from = rng.bounded(quint32(other.size()));
                input.insert(at, other.mid(from, 1 + rng.bounded(32)));
            }
            break;
        }
        case 5:
            if (!input.isEmpty())
                input.append(input.mid(at, 1 + rng.bounded(16)));
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = qEnvironmentVariableIsSet("VL_FUZZ_SECONDS")
            ? qEnvironmentVariable("VL_FUZZ_SECONDS").toDouble()
            : 2.0;
    const quint32 seed = qEnvironmentVariableIsSet("VL_FUZZ_SEED")
            ? qEnvironmentVariable("VL_FUZZ_SEED").toUInt()
            : quint32(QDateTime::currentMSecsSinceEpoch());
    std::printf("fuzz seed %u, %.1f s\n", seed, seconds);
    std::fflush(stdout);

    QList<QByteArray> corpus = FuzzSeeds();
    corpus.append(QByteArray());
    for (const QByteArray &input : corpus)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));

    QRandomGenerator rng(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        QByteArray input;
        if (rng.bounded(10) == 0) {
            input.resize(rng.bounded(512));
            for (char &c : input)
                c = char(rng.bounded(256));
        } else {
            input = mutate(corpus.at(rng.bounded(int(corpus.size()))), corpus, rng);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        ++runs;
        // Inputs that grew stay in play, up to a point.
        if (corpus.size() < 256 && rng.bounded(64) == 0)
            corpus.append(input);
    }
    std::printf("%lld runs, no failure\n", static_cast<long long>(runs));
    return 0;
}
