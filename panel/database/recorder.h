// Stores a job's results in the results database as they happen: every event
// of the results journal is committed as soon as the writer reaches it (with
// any that came in while it wrote the last, in one transaction), in order, by
// a thread of the recorder's own over a connection of its own, so that the
// measurement never waits for the database. A record that fails for a
// passing reason (the server gone, the file locked, the disk full) stays
// queued and is tried again over a fresh connection; one the database
// refuses is counted and dropped. What could not be stored is counted for
// the end of the job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "panel/database/connection.h"
#include "panel/database/location.h"
#include "panel/database/writes.h"
#include "panel/results/journal.h"

namespace db {

// What the operator is to hear of the database, once per episode.
struct RecorderNews {
    enum class Kind {
        Trouble, // the first record that could not be stored for a passing reason
        Back,    // stored again after trouble
        Refused, // the first record the database refused; dropped
        NotUsed, // the database itself refused (a newer schema): nothing is stored
    };
    Kind kind = Kind::Trouble;
    std::string where;
    std::string reason;
    std::string jobId;
};

// What was not stored, by kind.
struct Unstored {
    bool job = false; // the job's own record
    int series = 0;
    int rows = 0;
    int calibrations = 0;
    int flashes = 0;

    bool any() const { return job || series > 0 || rows > 0 || calibrations > 0 || flashes > 0; }
};
// "сведения о работе, 1 серия, 12 строк серий, 3 точки калибровки, 1 запись во флеш-память"
std::string unstoredText(const Unstored &unstored);

class Recorder final : public results::JournalListener {
public:
    // Called on the recorder's thread, its lock held: hand the news on, no more.
    using Tell = std::function<void(const RecorderNews &)>;
    struct Timing {
        int connectSeconds = 3;    // for opening, and for each statement on a server
        double firstRetry = 0.1;   // seconds before the first retry; doubled each time
        double longestRetry = 2.0; // at most this between retries
    };

    Recorder(Location location, JobContext context, Tell tell);
    Recorder(Location location, JobContext context, Tell tell, Timing timing);
    // Stops the writer, interrupting a wait on the server, and joins it.
    ~Recorder() override;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void seriesBegan(const results::Job &job, const results::Series &series) override;
    void rowAdded(const results::Job &job, const results::Series &series, const results::Row &row) override;
    void seriesEnded(const results::Job &job, const results::Series &series) override;
    void calibrationAdded(const results::Job &job, const results::CalibrationEvent &event) override;
    void flashAdded(const results::Job &job, const results::FlashEvent &event) override;
    void calibrationsWithdrawn(const results::Job &job, std::size_t first) override;

    // The job ended (wall clock); its record says so, if it has one.
    void jobEnded(const results::Job &job, const std::string &endedOn);
    // A report of the job was written under this number.
    void reportNumbered(const results::Job &job, const std::string &number);

    // Waits up to seconds of real time for everything queued to be stored
    // or refused; whether it was.
    bool drain(double seconds);
    // Stops the writer after the record in hand; what is still queued stays
    // unstored. Idempotent.
    void close();

    const std::string &where() const { return location_.shown; }
    const std::string &jobId() const { return jobId_; }
    // Refused, dropped, or still queued.
    Unstored unstored() const;
    // Records stored so far.
    long stored() const;
    // The processor time the writer's thread took, once closed (0 before).
    double processorSeconds() const;

private:
    struct JobRecord {
        results::Job header; // the job without its series and events
        JobContext context;
    };
    struct SeriesRecord {
        std::optional<JobRecord> job; // as a series begins, the job's record too
        results::Series series;       // rows only as it ends, for its verdict
    };
    struct RowRecord {
        int series = 0;
        int index = 0;
        results::Row row;
    };
    using Record = std::variant<JobRecord, SeriesRecord, RowRecord, results::CalibrationEvent, results::FlashEvent>;
    enum class Outcome { Stored, Passing, Refused, DatabaseRefused };

    JobRecord jobRecord(const results::Job &job);
    // The job's record first, once: before its first point or flash write.
    void queueJobOnce(const results::Job &job);
    void enqueue(Record record);
    void startWriter();
    void writerLoop();
    Outcome attempt(const std::vector<const Record *> &group, std::string &reason);
    static bool oneStatement(const Record &record);
    void put(Connection &connection, const Record &record);
    void count(const Record &record, Unstored &into, std::set<int> &series) const;
    void tell(RecorderNews::Kind kind, const std::string &reason);

    const Location location_;
    const std::string jobId_;
    JobContext context_; // the program's thread's copy, endedOn and the report number as they come
    const Tell tell_;
    const Timing timing_;

    // The program's thread only.
    bool jobQueued_ = false;
    std::set<int> seriesQueued_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer: a record, or stop
    std::condition_variable quiet_; // drain: nothing left in hand
    std::deque<Record> queue_;
    bool inHand_ = false;
    bool stop_ = false;
    bool troubled_ = false;
    bool refusalTold_ = false;
    bool databaseRefused_ = false;
    long stored_ = 0;
    double processorSeconds_ = 0.0;
    Unstored dropped_;
    std::set<int> droppedSeries_;
    std::thread writer_;

    // The writer's connection, published so that close() can interrupt it.
    std::mutex connectionMutex_;
    std::unique_ptr<Connection> connection_;
    bool stopping_ = false; // under connectionMutex_
};

} // namespace db
