// Find over BENCH's 10,000 messages in a store of 100,000: a word that every text holds
// (the first row after the selection matches), a number that one subject holds, and a
// word that no message and no name holds (every row looked at). Each search refreshes the
// store as the command does; the goal is an answer within 200 ms, so the user does not
// wait on the command.
#include <benchmark/benchmark.h>

#include <string>

#include "app_bench_setup.h"
#include "message_find.h"
#include "message_list.h"
#include "program_state.h"

using namespace appbench;

namespace {

const char* const kWords[] = {"figures", "item 4710", "zebra"};

void AppFind_Words(benchmark::State& state) {
  StartMainWindow();
  RefreshMessages(app.mainWindow);
  const std::vector<std::string> words = FindWords(kWords[state.range(0)]);
  const uint32_t after = app.messages.rows().empty() ? 0 : app.messages.rows().front().number;
  FindResult result;
  ResetCalls();
  for (auto _ : state) {
    RefreshMessages(app.mainWindow);
    result = FindMessage(app.messages, words, after);
  }
  if (result.status != B_OK) state.SkipWithError(("find answered " + std::to_string(result.status)).c_str());
  if ((state.range(0) == 2) != (result.number == 0)) state.SkipWithError("found what it should not, or not");
  state.SetLabel(kWords[state.range(0)]);
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}
BENCHMARK(AppFind_Words)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
