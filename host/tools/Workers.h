#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace host {

// How many workers to use by default: the machine's cores.
unsigned defaultWorkers();

// Runs `work(i)` for every i in [0, count) on `workers` processes forked from this one, each
// taking every workers-th index, and hands each result to `collect(i, result)` on this process in
// index order, as soon as the results before it have come: the same output, in the same order, as
// one process gives. With one worker (or one item) nothing is forked. What `work` leaves in this
// process's memory stays in its worker; what it writes to files is there for all. A worker that
// throws or dies fails the whole run (an Error naming its reason) once every worker has ended.
// Standard output is flushed before the workers start. This process must run no other thread when
// they start (a lock another thread holds would stay held in every worker): what starts threads
// (the text stack does) is made by `work` in each worker, not before.
void forEachInWorkers(std::size_t count, unsigned workers, const std::function<std::string(std::size_t)>& work,
                      const std::function<void(std::size_t, std::string)>& collect);

} // namespace host
