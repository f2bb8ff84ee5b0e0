// Reads the audit trail's records as a changed-data copy does, in one pass, against the same
// records read through a JSON tree (as they were read before), in one run: records per second
// of each and their ratio. The records are the simulator's service orders, written as the
// SQLite store's trigger writes them (json_object: texts, whole numbers, doubles, Nulls and
// date-times as text).
//
//   audit_record_bench [--records N] [--repeat K]
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "erp/catalogue.h"
#include "erp/store/audit_record.h"
#include "erpsim/sample_data.h"

namespace {

void AppendJsonText(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// A row as json_object of its fields writes it.
std::string Record(const qor::erp::TableDef& table, const std::vector<qor::Variant>& row) {
  std::string out = "{";
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonText(out, table.fields[i].code);
    out += ':';
    const qor::Variant& v = row[i];
    if (v.IsNull()) {
      out += "null";
    } else if (const std::string* text = v.AsText()) {
      AppendJsonText(out, *text);
    } else if (const qor::DateTime* date = v.AsDateTime()) {
      AppendJsonText(out, date->ToIso() + ".000");
    } else if (const double* real = v.AsDouble()) {
      char buffer[32];
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *real).ptr);
    } else {
      out += v.ToText();
    }
  }
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The audit trail's records read in one pass against a JSON tree"};
  long long records = 20000;
  int repeat = 5;
  app.add_option("--records", records, "records read per run")->check(CLI::Range(1, 10000000));
  app.add_option("--repeat", repeat, "runs of each; the median is shown")->check(CLI::Range(1, 50));
  CLI11_PARSE(app, argc, argv);

  const qor::erp::TableDef& table = *qor::erp::FindTable("tssoc200");
  qor::erp::SampleOptions options;
  options.rows = records * 4;
  options.today = qor::DateTime::Now();
  qor::erp::SampleData data(options);
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (long long i = 0; i < records; ++i) {
    texts.push_back(Record(table, data.Row(table, i % data.Count(table))));
    bytes += texts.back().size();
  }
  std::vector<qor::Variant> values;
  auto run =
      [&](void (*read)(const qor::erp::TableDef&, std::string_view, std::vector<qor::Variant>&)) {
        std::vector<double> seconds;
        for (int r = 0; r < repeat; ++r) {
          seconds.push_back(qor::bench::Seconds([&] {
            for (const std::string& text : texts) read(table, text, values);
          }));
        }
        return qor::bench::Median(seconds);
      };
  double pass = run(&qor::erp::ReadAuditRecord);
  double tree = run(&qor::erp::ReadAuditRecordAsTree);
  std::printf("%lld records of %s (%.0f bytes each), median of %d runs\n", records,
              table.table.c_str(), static_cast<double>(bytes) / records, repeat);
  std::printf("  one pass:          %10.0f records/s\n", records / pass);
  std::printf("  through the tree:  %10.0f records/s\n", records / tree);
  std::printf("  one pass / tree:   %10.2fx the speed\n", tree / pass);
  return 0;
}
