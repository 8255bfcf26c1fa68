/*
 * Carries journal events from the program's thread to a writer thread that puts them in the
 * database. The listener methods turn an event into one or more records and pass them to enqueue,
 * which appends to queue_ under mutex_ and starts the writer with the first record. writerLoop
 * takes a group from the front, lets the lock go, and has attempt open, migrate and write; the
 * outcome decides whether the records leave the queue, stay for a retry or are counted as dropped.
 * mutex_ guards the queue and the counts, while connectionMutex_ guards the published connection,
 * so that close can interrupt a write in progress.
 */
#include "panel/database/recorder.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "panel/database/schema.h"
#include "platform/core/termination.h"

namespace db {
namespace {

std::chrono::duration<double> seconds(double s) { return std::chrono::duration<double>(s); }

// A bound on one transaction, so that a long backlog after trouble is
// stored in steps rather than holding the write lock for long.
constexpr std::size_t largestGroup = 256;

} // namespace

std::string unstoredText(const Unstored &u)
{
    std::string text;
    // The separator goes in only once text holds something, so a kind that is absent leaves no
    // stray comma, and with nothing unstored the result is empty.
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    if (u.job)
        add("сведения о работе");
    if (u.series > 0)
        add(results::counted(u.series, "серия", "серии", "серий"));
    if (u.rows > 0)
        add(results::counted(u.rows, "строка серии", "строки серий", "строк серий"));
    if (u.calibrations > 0)
        add(results::counted(u.calibrations, "точка калибровки", "точки калибровки", "точек калибровки"));
    if (u.flashes > 0)
        add(results::counted(u.flashes, "запись во флеш-память", "записи во флеш-память", "записей во флеш-память"));
    return text;
}

Recorder::Recorder(Location location, JobContext context, Tell tell)
    : Recorder(std::move(location), std::move(context), std::move(tell), Timing{})
{
}

// jobId_ is declared before context_ in the class and so is copied from context.jobId before
// context is moved from; swapping the two declarations would break this. No connection is opened
// here and no thread started: both wait for the first record.
Recorder::Recorder(Location location, JobContext context, Tell tell, Timing timing)
    : location_(std::move(location)), jobId_(context.jobId), context_(std::move(context)), tell_(std::move(tell)),
      timing_(timing)
{
}

Recorder::~Recorder() { close(); }

// ---- the program's thread -------------------------------------------------------------------------

Recorder::JobRecord Recorder::jobRecord(const results::Job &job)
{
    // Fields are copied one by one, so that the job's growing series and events are not copied
    // along with every record.
    JobRecord record;
    results::Job &h = record.header;
    h.startedOn = job.startedOn;
    h.module = job.module;
    h.meter = job.meter;
    h.pointsFile = job.pointsFile;
    h.limits = job.limits;
    h.protocolFile = job.protocolFile;
    h.certificate = job.certificate;
    record.context = context_;
    // The record keeps the number from before the increment, so of two records made in a row the
    // second has a revision one higher, and the later state of the job can be told from the
    // earlier.
    ++context_.revision;
    return record;
}

// A series is stored from its first row on, and the job from its first
// series row, calibration point or flash write: a run that measures nothing
// leaves nothing.
void Recorder::seriesBegan(const results::Job &, const results::Series &) {}

void Recorder::rowAdded(const results::Job &job, const results::Series &series, const results::Row &row)
{
    // The first row of a series brings the job's record and the series' own in a single
    // SeriesRecord, queued ahead of the row that refers to them. This happens for each new series,
    // even if the job was queued before.
    if (!seriesQueued_.count(series.number)) {
        SeriesRecord record;
        record.job = jobRecord(job);
        record.series = series;
        record.series.rows.clear();
        record.series.adjustedAfterRows.clear();
        jobQueued_ = true;
        seriesQueued_.insert(series.number);
        enqueue(std::move(record));
    }
    // The row must already be in series.rows when this is called: with one row there the index is
    // 0, with five it is 4.
    enqueue(RowRecord{series.number, static_cast<int>(series.rows.size()) - 1, row});
}

void Recorder::seriesEnded(const results::Job &, const results::Series &series)
{
    // A series that ended without a row was never queued, and its end is not either. Otherwise the
    // whole series goes in, rows included, with no job record beside it.
    if (seriesQueued_.count(series.number))
        enqueue(SeriesRecord{std::nullopt, series});
}

void Recorder::calibrationAdded(const results::Job &job, const results::CalibrationEvent &event)
{
    queueJobOnce(job);
    enqueue(event);
}

void Recorder::flashAdded(const results::Job &job, const results::FlashEvent &event)
{
    queueJobOnce(job);
    enqueue(event);
}

void Recorder::queueJobOnce(const results::Job &job)
{
    if (!jobQueued_) {
        jobQueued_ = true;
        enqueue(jobRecord(job));
    }
}

// Each point put back is stored again, saying so.
void Recorder::calibrationsWithdrawn(const results::Job &job, std::size_t first)
{
    // Points before first are not looked at, and one from there on that is not marked withdrawn is
    // passed over.
    for (std::size_t i = first; i < job.calibrations.size(); ++i)
        if (job.calibrations[i].withdrawn)
            enqueue(job.calibrations[i]);
}

void Recorder::jobEnded(const results::Job &job, const std::string &endedOn)
{
    // Kept in context_ even if no job record has been queued yet, so that one made later still
    // carries the end time.
    context_.endedOn = endedOn;
    if (jobQueued_)
        enqueue(jobRecord(job));
}

void Recorder::reportNumbered(const results::Job &job, const std::string &number)
{
    context_.reportNumber = number;
    if (jobQueued_)
        enqueue(jobRecord(job));
}

void Recorder::enqueue(Record record)
{
    // Held from the test of stop_ to the push, so a record is either queued before close takes
    // effect or counted as dropped; none slips in between.
    std::lock_guard lock(mutex_);
    if (stop_ || databaseRefused_) {
        count(record, dropped_, droppedSeries_);
        return;
    }
    queue_.push_back(std::move(record));
    // The new thread's first act is to lock mutex_, so it waits until this call returns and then
    // finds the record already queued.
    if (!writer_.joinable())
        startWriter();
    wake_.notify_one();
}

// The writer takes no signal meant for the program: the program's own thread
// acts on them.
void Recorder::startWriter()
{
    // A new thread inherits the mask of the one that creates it, so the signals are blocked before
    // std::thread is constructed. Blocking them inside writerLoop would leave a moment in which
    // the writer could take one.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (const int signal : tv::kEndingSignals)
        sigaddset(&blocked, signal);
    sigaddset(&blocked, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // Whether or not the thread starts, this thread takes its signals again.
    struct Restore {
        sigset_t *mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&previous};
    writer_ = std::thread([this] { writerLoop(); });
    pthread_setname_np(writer_.native_handle(), "results-db"); // as top and ps show it
}

bool Recorder::drain(double s)
{
    std::unique_lock lock(mutex_);
    // A stop also ends the wait, hence the second look at the queue: if the writer was stopped
    // with records left, the answer is false.
    return quiet_.wait_for(lock, seconds(s), [&] { return (queue_.empty() && !inHand_) || stop_; }) && queue_.empty();
}

void Recorder::close()
{
    {
        std::lock_guard lock(mutex_);
        // Set before the interrupt below, so that when the interrupted write fails, writerLoop
        // sees the stop and neither reports trouble nor waits to retry.
        stop_ = true;
        wake_.notify_all();
    }
    {
        std::lock_guard lock(connectionMutex_);
        // Covers a writer still opening its connection: there is nothing to interrupt yet, so
        // attempt reads this flag once it has published the new one. Neither mutex is held during
        // the join, as the writer needs both to finish.
        stopping_ = true;
        if (connection_)
            connection_->interrupt();
    }
    if (writer_.joinable())
        writer_.join();
    std::lock_guard lock(connectionMutex_);
    connection_.reset();
}

Unstored Recorder::unstored() const
{
    std::lock_guard lock(mutex_);
    Unstored u = dropped_;
    // Starting from the dropped series keeps one from being counted twice: if series 3 had a
    // record dropped and its end is still queued, it counts as 1.
    std::set<int> series = droppedSeries_;
    for (const Record &record : queue_)
        count(record, u, series);
    return u;
}

long Recorder::stored() const
{
    std::lock_guard lock(mutex_);
    return stored_;
}

double Recorder::processorSeconds() const
{
    std::lock_guard lock(mutex_);
    return processorSeconds_;
}

void Recorder::count(const Record &record, Unstored &into, std::set<int> &series) const
{
    std::visit(
        [&](const auto &r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, JobRecord>) {
                into.job = true;
            } else if constexpr (std::is_same_v<T, SeriesRecord>) {
                if (r.job)
                    into.job = true;
                // A set, because a series is queued at its first row and again at its end. The set
                // passed in must be the one that belongs to into, since its size replaces
                // into.series below. A row on its own adds no series.
                series.insert(r.series.number);
            } else if constexpr (std::is_same_v<T, RowRecord>) {
                ++into.rows;
            } else if constexpr (std::is_same_v<T, results::CalibrationEvent>) {
                ++into.calibrations;
            } else {
                ++into.flashes;
            }
        },
        record);
    into.series = static_cast<int>(series.size());
}

// ---- the writer's thread ---------------------------------------------------------------------------

// Nothing once closed: the program may be ending.
void Recorder::tell(RecorderNews::Kind kind, const std::string &reason)
{
    if (tell_ && !stop_)
        tell_({kind, location_.shown, reason, jobId_});
}

void Recorder::writerLoop()
{
    std::unique_lock lock(mutex_);
    double retry = timing_.firstRetry;
    std::size_t singly = 0; // records to write one at a time, to find the one refused in a group
    // Once stopped, the loop ends whatever is still queued, and unstored counts the rest from
    // queue_.
    while (!stop_) {
        if (queue_.empty()) {
            quiet_.notify_all();
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            continue;
        }
        // Whatever came in while the last was written goes in together:
        // nothing waits to be grouped, so a crash loses no more than before.
        // The group stays where it is while the lock is let go: records are
        // only added at the back, which leaves references to the rest valid.
        const std::size_t taken = singly > 0 ? 1 : std::min(queue_.size(), largestGroup);
        std::vector<const Record *> group;
        group.reserve(taken);
        for (std::size_t i = 0; i < taken; ++i)
            group.push_back(&queue_[i]);
        inHand_ = true;
        std::string reason;
        lock.unlock();
        const Outcome outcome = attempt(group, reason);
        lock.lock();
        inHand_ = false;
        switch (outcome) {
        case Outcome::Stored:
            // Only the records written are removed, and those added meanwhile stay. With 300
            // queued, the first round takes 256 and the next the other 44.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
            stored_ += static_cast<long>(taken);
            if (singly > 0) // taken one at a time meanwhile
                --singly;
            retry = timing_.firstRetry;
            if (troubled_) {
                troubled_ = false;
                tell(RecorderNews::Kind::Back, {});
            }
            break;
        case Outcome::Refused:
            if (taken > 1) { // which one, the records alone will tell
                // Nothing is dropped yet. If a group of 5 is refused, the next five records go
                // singly, each stored or refused on its own account, and then grouping resumes. A
                // passing failure in between leaves the count as it is.
                singly = taken;
                break;
            }
            count(queue_.front(), dropped_, droppedSeries_);
            queue_.pop_front();
            if (singly > 0) // taken one at a time meanwhile
                --singly;
            if (!refusalTold_) {
                refusalTold_ = true;
                tell(RecorderNews::Kind::Refused, reason);
            }
            break;
        case Outcome::DatabaseRefused:
            databaseRefused_ = true;
            // Takes in records that arrived during the attempt as well; later ones are counted by
            // enqueue, so the writer has nothing more to do but wait for the stop.
            for (const Record &r : queue_)
                count(r, dropped_, droppedSeries_);
            queue_.clear();
            tell(RecorderNews::Kind::NotUsed, reason);
            break;
        case Outcome::Passing:
            if (stop_)
                break;
            if (!troubled_) {
                troubled_ = true;
                tell(RecorderNews::Kind::Trouble, reason);
            }
            // Only a stop cuts the pause short; new records queue up behind the one that failed.
            // With the default timing the pauses run 0.1, 0.2, 0.4, 0.8, 1.6 and then 2 seconds,
            // until something is stored.
            wake_.wait_for(lock, seconds(retry), [&] { return stop_; });
            retry = std::min(retry * 2.0, timing_.longestRetry);
            break;
        }
    }
    timespec used{};
    // This clock measures the calling thread, so it has to be read here, before the writer ends.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    processorSeconds_ = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
    quiet_.notify_all();
}

Recorder::Outcome Recorder::attempt(const std::vector<const Record *> &group, std::string &reason)
{
    Connection *connection = nullptr;
    {
        std::lock_guard lock(connectionMutex_);
        // The plain pointer stays good without the lock: while the writer runs, only this thread
        // replaces or resets connection_, and close resets it after the join.
        connection = connection_.get();
    }
    if (!connection || !connection->alive()) {
        try {
            // Opened and migrated without the lock, so that close can set stopping_ meanwhile, and
            // published only once the tables are up to date.
            std::unique_ptr<Connection> fresh = db::open(location_, timing_.connectSeconds);
            migrate(*fresh);
            std::lock_guard lock(connectionMutex_);
            connection_ = std::move(fresh);
            connection = connection_.get();
            if (stopping_)
                connection->interrupt();
        } catch (const Error &e) {
            reason = e.what();
            // A lasting failure at this stage concerns the database as a whole, not one record, so
            // it ends storing altogether instead of dropping records one by one.
            return e.passing() ? Outcome::Passing : Outcome::DatabaseRefused;
        } catch (const std::exception &e) {
            reason = e.what();
            return Outcome::Passing;
        }
    }
    try {
        // One statement is a transaction by itself: no BEGIN and COMMIT of
        // its own (on a server, one exchange instead of three).
        if (group.size() == 1 && oneStatement(*group.front()))
            put(*connection, *group.front());
        else
            transaction(*connection, [&] {
                for (const Record *record : group)
                    put(*connection, *record);
            });
        return Outcome::Stored;
    } catch (const Error &e) {
        reason = e.what();
        if (!e.passing())
            return Outcome::Refused;
    } catch (const std::exception &e) {
        reason = e.what();
        // Here an unknown exception counts against the record, unlike while connecting, so one
        // that fails every time cannot block the queue for good.
        return Outcome::Refused;
    }
    // Tried again over a fresh connection.
    std::lock_guard lock(connectionMutex_);
    connection_.reset();
    return Outcome::Passing;
}

bool Recorder::oneStatement(const Record &record)
{
    const auto *series = std::get_if<SeriesRecord>(&record);
    // False just for a series that brings its job along, which put writes in two calls, putJob and
    // putSeries; these must be stored together or not at all.
    return !series || !series->job;
}

void Recorder::put(Connection &connection, const Record &record)
{
    const std::string &id = jobId_;
    std::visit(
        [&](const auto &r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, JobRecord>) {
                putJob(connection, r.context, r.header);
            } else if constexpr (std::is_same_v<T, SeriesRecord>) {
                if (r.job)
                    putJob(connection, r.job->context, r.job->header);
                putSeries(connection, id, r.series);
            } else if constexpr (std::is_same_v<T, RowRecord>) {
                putRow(connection, id, r.series, r.index, r.row);
            } else if constexpr (std::is_same_v<T, results::CalibrationEvent>) {
                putCalibration(connection, id, r);
            } else {
                putFlash(connection, id, r);
            }
        },
        record);
}

} // namespace db
