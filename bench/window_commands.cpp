// The window's cost: creating and showing it, and one command through the real
// handler, the wrapper and the dispatch interface, into the recording control
// and into the real control over a virtual brick.

#include "RecordingControl.h"
#include "SpiritControl.h"
#include "form/Unit1.h"
#include "brick/VirtualBrick.h"
#include "ole/ControlRegistry.h"
#include "toolkit/Application.h"

#include <QTest>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

void click(TForm1& form, QWidget* w)
{
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, w->mapTo(&form, w->rect().center()));
}

void WindowStart(benchmark::State& state)
{
    testctl::RecordingControlInstaller installer;
    for (auto _ : state) {
        TForm1 form;
        form.showDesigned();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(WindowStart)->Unit(benchmark::kMillisecond);

void DownloadIntoRecordingControl(benchmark::State& state)
{
    testctl::RecordingControlInstaller installer;
    TForm1 form;
    form.showDesigned();
    click(form, form.Button1);
    for (auto _ : state) {
        click(form, form.Label14);   // the longest body: 27 calls
        installer.control()->clear();
    }
    state.SetItemsProcessed(state.iterations() * 27);
}
BENCHMARK(DownloadIntoRecordingControl)->Unit(benchmark::kMicrosecond);

void DownloadIntoVirtualBrick(benchmark::State& state)
{
    static const brick::SteppedClock clock;  // outlives every brick the factory makes
    auto registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [] {
        brick::BrickOptions o;
        o.clock = &clock;
        return std::unique_ptr<ole::IUnknown>(
            std::make_unique<spirit::SpiritControl>(std::make_unique<brick::VirtualBrick>(o)).release());
    });
    TForm1 form;
    form.showDesigned();
    click(form, form.Button1);
    for (auto _ : state)
        click(form, form.Label14);
    state.SetItemsProcessed(state.iterations() * 27);
}
BENCHMARK(DownloadIntoVirtualBrick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    toolkit::Application app(argc, argv);
    app.setErrorPresenter([](const QString&, const QString& m) { qFatal("error box: %s", qPrintable(m)); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
