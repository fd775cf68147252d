// One chunked conversion: the chunk-processed files read piece by piece in the order of their
// record times, each chunk of time filtered, interpolated, trimmed, given its formulas and
// written, and the seam between two chunks carried so that the table is the one the whole
// reading gives. The run owns everything the seam holds: the rows read but not yet written (as
// read, before the map filters), the filtered rows before the seam that interpolation and line
// trimming on its far side need, the time written up to and the writer's interval reference.
#ifndef REGEXGRID_SHELL_CHUNKRUN_H
#define REGEXGRID_SHELL_CHUNKRUN_H

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "CDataMapStorage.h"
#include "ChunkCursor.h"
#include "DataValue.h"
#include "MapFilters.h"
#include "OutputTable.h"
#include "RegexgridInterface.h"
#include "SequenceIndex.h"
#include "TaskFileInterpreter.h"

class ChunkRun {
 public:
  // More rows than this waiting at a seam are written without the values they wait for, and
  // the summary says so.
  static constexpr std::size_t kHeldRowLimit = 2000000;

  // store holds the ordinary files' values; the table goes to its output file. The counts of
  // every chunk end up in messages, read and open errors of the chunk files in parseErrors.
  ChunkRun(CDataMapStorage& store, const InterpreterSettings& settings, ChunkFileList& files,
           const VariableFunctionMap& functions, MessageCountMap& messages, MessageCountMap& parseErrors,
           ProgressFunction progress, void* progressData);

  // Runs every chunk; returns the rows written.
  int Run();

 private:
  // What one map filter call of a chunk leaves open.
  struct FilterStep {
    std::size_t call;
    PulseEvents events;  // of an AlignPPS call
  };
  // The largest moves of a ReplaceTimes call over the whole reading, seconds.
  struct Reach {
    double back = 0.0;
    double forward = 0.0;
  };

  void BuildIndex();
  void LearnReaches();
  // Reads the index entries of one chunk; true when the chunk is the last.
  bool ReadChunk();
  // The time before which every record has been read.
  double ReadHorizon(bool last) const;
  void FeedOrdinaryRows(double horizon);
  // The next value of each ordinary variable from the horizon on, as an interpolation sample.
  void AddOrdinaryLookahead(double horizon);
  // Applies the filter calls; returns the time before which their results are settled.
  double ApplyFilters(double horizon, bool last, std::vector<FilterStep>& steps);
  // The earliest time of a row as read that the next chunk still needs, for a seam at upTo.
  double CarryFrom(double upTo, const std::vector<FilterStep>& steps) const;
  // The latest time up to which interpolation, line trim and spreading can no longer change, with
  // the filters' results settled before filtersSettled.
  double SettledTime(const RowMap& filtered, double filtersSettled) const;
  void WriteChunk(bool last, double upTo);
  // The filtered rows before the seam that the next chunk needs for interpolation and the line trim;
  // *lineCut tells whether a survey line was too long to carry whole.
  RowMap SeamContext(const RowMap& filtered, double upTo, bool* lineCut) const;
  bool AllCompleted() const;

  CDataMapStorage& store_;
  FILE* out_;  // taken from the store: the run writes the table
  const InterpreterSettings& settings_;
  ChunkFileList& files_;
  const VariableFunctionMap& functions_;
  MessageCountMap& messages_;
  MessageCountMap& parseErrors_;
  ProgressFunction progress_;
  void* progressData_;

  SequenceIndex index_;
  std::vector<std::unique_ptr<ChunkCursor>> cursors_;
  std::vector<std::set<std::string>> reported_;
  // Per variable, the cursors of the files that give it.
  std::map<std::string, std::vector<std::size_t>> emitters_;
  // The ordinary files' rows, fed as their time comes; per variable the times of its values.
  RowMap ordinary_;
  RowMap::const_iterator ordinaryNext_;
  std::map<std::string, std::vector<RowMap::const_iterator>> ordinaryValues_;
  std::map<std::string, std::size_t> ordinaryLookahead_;
  std::map<std::size_t, Reach> reaches_;  // by filter call

  // The seam.
  RowMap pending_;  // rows as read, not yet written or still needed by the filters
  RowMap context_;  // filtered rows before the seam
  double writtenUpTo_;
  TableSeam tableSeam_;
  // Per AlignPPS call: the pulses left out that the next chunks will not see again.
  std::map<std::size_t, int> pulsesLeftOut_;

  int chunkNumber_ = 0;
  bool headerWritten_ = false;
  std::set<std::string> headerFormulas_;
  int recordsSaved_ = 0;
  MessageCountMap chunkMessages_;
};

#endif
