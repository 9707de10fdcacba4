/* The wait protocol of include/nalvo/atomic/wait.hpp and the pool's wait
 * lists (runtime/lock_pool.cpp), under x86-TSO, for Spin. Names are the
 * code's; "model: <step>" tags in the code mark each step modelled here.
 * docs/testing.md says what is modelled, what is abstracted and why.
 *
 * Configurations (spin -D...): WAITERS=2 NOTIFIERS=1 (default) or
 * WAITERS=1 NOTIFIERS=2. Planted faults, one at a time:
 *   FAULT_NO_NOTIFIER_BARRIER           notify reads the count without fence N
 *   FAULT_COUNT_IN_AFTER_LAST_LOOK      the waiter counts in after its look
 *   FAULT_COUNT_OUT_BEFORE_DEREGISTRATION  the count-out where a sleep times
 *                                       out, still registered and looping
 *   FAULT_WAKE_TO_TIMED_OUT             a wake may go to a timed-out waiter
 *   FAULT_NO_COUNT_OUT                  the waiter never counts out
 */

#ifndef WAITERS
#define WAITERS 2
#endif
#ifndef NOTIFIERS
#define NOTIFIERS 1
#endif
#define THREADS (WAITERS + NOTIFIERS)

/* Memory locations outside the bucket lock. */
#define VALUE 0  /* the atomic object; the waiters wait while it holds OLD */
#define COUNT 1  /* its bucket's waiter count (waiter_counts[...]) */
#define OLD 0

/* x86-TSO: memory, and per thread a FIFO store buffer of BUF entries. */
#define BUF 2
byte mem[2];
byte buf_loc[THREADS * BUF];
byte buf_val[THREADS * BUF];
byte buf_n[THREADS];

/* The oldest entry of t's buffer goes to memory. */
inline drain_one(t) {
    mem[buf_loc[t * BUF]] = buf_val[t * BUF];
    buf_loc[t * BUF] = buf_loc[t * BUF + 1];
    buf_val[t * BUF] = buf_val[t * BUF + 1];
    buf_loc[t * BUF + 1] = 0;
    buf_val[t * BUF + 1] = 0;
    buf_n[t]--
}
/* A fence or a locked instruction (lock xadd, xchg, lock cmpxchg, lock or):
 * t's buffer drains first. */
inline drain(t) {
    do
    :: buf_n[t] > 0 -> drain_one(t)
    :: else -> break
    od
}
/* A plain store (mov): into t's buffer. */
inline store(t, loc, v) {
    assert(buf_n[t] < BUF);
    buf_loc[t * BUF + buf_n[t]] = loc;
    buf_val[t * BUF + buf_n[t]] = v;
    buf_n[t]++
}
/* A plain load (mov): the newest entry of t's own buffer, else memory. */
inline load(t, loc, r) {
    if
    :: buf_n[t] > 1 && buf_loc[t * BUF + 1] == loc -> r = buf_val[t * BUF + 1]
    :: else ->
        if
        :: buf_n[t] > 0 && buf_loc[t * BUF] == loc -> r = buf_val[t * BUF]
        :: else -> r = mem[loc]
        fi
    fi
}
/* Buffers drain at any time. */
proctype store_buffer(byte t) {
end:
    do
    :: d_step { buf_n[t] > 0 -> drain_one(t) }
    od
}

/* Which mechanism every thread uses for the object (the same for all). */
#define NATIVE 0          /* WaitOnAddress / WakeByAddress* on the object */
#define POOL_LOCK_FREE 1  /* pool wait list; stores outside the lock (16 bytes, no native functions) */
#define POOL_LOCKED 2     /* pool wait list; stores under the bucket lock (pool_ops) */
byte mechanism;

/* The bucket (pool_bucket): its lock and the one wait_state of the address.
 * Touched only under the lock, whose lock and unlock are locked
 * instructions, so plain globals here are sound. */
byte bucket_lock;  /* 0 free, else holder + 1 */
byte ref_count;    /* wait_state::ref_count, registrations of the address */

/* A waiter's sleep, on the address (native) or on the wait_state's cond:
 * ASLEEP while in the system's queue, TIMED_OUT from its time-out until it
 * runs on. A wake takes a waiter out of the queue (ASLEEP -> AWAKE). */
#define AWAKE 0
#define ASLEEP 1
#define TIMED_OUT 2
byte sleep_state[WAITERS];
/* Set when a notify_one woke another asleep waiter while this one slept:
 * the only reason a waiter may stay asleep after the value changed. */
bool passed_over[WAITERS];
bool waiter_done[WAITERS];
byte notifiers_done;

/* One waiter out of the system's queue. */
inline wake_one(w) {
    sleep_state[(w)] = AWAKE;
    if
    :: WAITERS > 1 && sleep_state[1 - (w)] == ASLEEP -> passed_over[1 - (w)] = true
    :: else
    fi
}
/* The system's wake of the sleepers of the address (WakeByAddressSingle /
 * All) or of the wait_state's cond (platform::wake_one / wake_all). */
inline wake(all) {
    if
    :: all ->
        if
        :: sleep_state[0] == ASLEEP -> sleep_state[0] = AWAKE
        :: else
        fi;
        if
        :: WAITERS > 1 && sleep_state[WAITERS - 1] == ASLEEP -> sleep_state[WAITERS - 1] = AWAKE
        :: else
        fi
    :: else ->
        if
        :: sleep_state[0] == ASLEEP -> wake_one(0)
        :: WAITERS > 1 && sleep_state[WAITERS - 1] == ASLEEP -> wake_one(WAITERS - 1)
#ifdef FAULT_WAKE_TO_TIMED_OUT
        :: sleep_state[0] == TIMED_OUT -> skip  /* swallowed */
        :: WAITERS > 1 && sleep_state[WAITERS - 1] == TIMED_OUT -> skip
#endif
        :: else  /* nobody asleep */
        fi
    fi
}

/* platform::lock / unlock of the bucket: locked instructions. */
inline lock(t) {
    atomic { bucket_lock == 0 -> drain(t); bucket_lock = t + 1 }
}
inline unlock(t) {
    d_step { assert(bucket_lock == t + 1); drain(t); bucket_lock = 0 }
}

/* counted_waiter: count_in (lock xadd, then fence W, which finds the
 * buffer drained by the locked add), once; count_out (lock xadd). */
inline count_in(t) {
    d_step {
        if
        :: !counted -> drain(t); mem[COUNT]++; counted = true; drain(t)
        :: else
        fi
    }
}
inline count_out(t) {
#ifdef FAULT_NO_COUNT_OUT
    skip
#else
    if
    :: counted -> d_step { drain(t); assert(mem[COUNT] > 0); mem[COUNT]--; counted = false }
    :: else
    fi
#endif
}

/* deadline.sleep_ms() == 0: a timed waiter's deadline may pass at any step
 * and stays passed; an untimed one (no_deadline) never passes. */
inline sleep_ms() {
    if
    :: timed && !deadline_passed -> deadline_passed = true
    :: true
    fi
}

/* The sleep itself: a wake, a spurious return, or (timed) the time-out,
 * which may come before the deadline (it decides nothing in the code). */
inline asleep(t) {
    if
    :: sleep_state[t] != ASLEEP  /* woken, or never slept */
    :: d_step { sleep_state[t] == ASLEEP -> sleep_state[t] = AWAKE }  /* spurious */
    :: d_step { timed && sleep_state[t] == ASLEEP -> sleep_state[t] = TIMED_OUT }
    fi;
#ifdef FAULT_COUNT_OUT_BEFORE_DEREGISTRATION
    if
    :: sleep_state[t] == TIMED_OUT -> count_out(t)
    :: else
    fi
#endif
}

proctype waiter(byte me; bool timed) {
    byte seen;
    byte now;
    bool counted;
    bool deadline_passed;
    bool registered;
    bool changed;

    /* spin_until_changed: its reads stand for one */
    d_step { load(me, VALUE, seen) }
    if
    :: seen != OLD -> goto done
    :: else
    fi;
    /* sleep_until_changed */
#ifndef FAULT_COUNT_IN_AFTER_LAST_LOOK
    count_in(me);
#endif
    if
    :: mechanism == NATIVE ->
native_loop:
        sleep_state[me] = AWAKE;
        sleep_ms();
        if
        :: deadline_passed ->  /* the last look, after the clock */
            d_step { load(me, VALUE, seen); changed = (seen != OLD) }
            goto counted_out
        :: else
        fi;
        /* native_sleep_while_holds: seen, then WaitOnAddress on it */
        d_step { load(me, VALUE, seen) }
        if
        :: seen != OLD -> changed = true; goto counted_out
        :: else
        fi;
#ifdef FAULT_COUNT_IN_AFTER_LAST_LOOK
        count_in(me);
#endif
        /* WaitOnAddress compares and sleeps atomically w.r.t. wakes */
        d_step {
            load(me, VALUE, now);
            if
            :: now == seen -> sleep_state[me] = ASLEEP; passed_over[me] = false
            :: else
            fi
        }
        asleep(me);
        goto native_loop
    :: else ->
        lock(me);  /* bucket_guard */
pool_loop:
        sleep_state[me] = AWAKE;
        d_step { load(me, VALUE, seen) }  /* still_holds_locked */
        if
        :: seen != OLD -> changed = true; goto pool_exit
        :: else
        fi;
        sleep_ms();
        if
        :: deadline_passed ->  /* the last look */
            d_step { load(me, VALUE, seen); changed = (seen != OLD) }
            goto pool_exit
        :: else
        fi;
        if
        :: !registered -> ref_count++; registered = true  /* allocate_wait_state */
        :: else
        fi;
#ifdef FAULT_COUNT_IN_AFTER_LAST_LOOK
        count_in(me);
#endif
        /* wait_for: on the cond, giving the bucket up while asleep */
        d_step {
            sleep_state[me] = ASLEEP;
            passed_over[me] = false;
            assert(bucket_lock == me + 1);
            drain(me);
            bucket_lock = 0
        }
        asleep(me);
        lock(me);  /* wait_for returns holding the bucket */
        goto pool_loop;
pool_exit:
        if
        :: registered -> ref_count--; registered = false  /* free_wait_state */
        :: else
        fi;
        unlock(me)
    fi;
counted_out:
    count_out(me);
done:
    waiter_done[me] = true
}

proctype notifier(byte me; byte value) {
    bool all;
    byte count;
    if
    :: all = false  /* notify_one */
    :: all = true   /* notify_all */
    fi;
    /* The caller's store. */
    if
    :: mechanism == POOL_LOCKED ->  /* pool_ops::store: under the bucket */
        lock(me);
        d_step { store(me, VALUE, value) }
        unlock(me)
    :: else ->
        if
        :: d_step { store(me, VALUE, value) }              /* relaxed, release: mov */
        :: d_step { drain(me); mem[VALUE] = value }        /* seq_cst: xchg (16 bytes: mov, mfence) */
        fi
    fi;
    /* nobody_waits */
#ifndef FAULT_NO_NOTIFIER_BARRIER
    d_step { drain(me) }  /* N */
#endif
    d_step { load(me, COUNT, count) }
    if
    :: count == 0 -> goto done
    :: else
    fi;
    if
    :: mechanism == NATIVE ->  /* WakeByAddress*: the system's lock drains */
        atomic { drain(me); wake(all) }
    :: else ->
        lock(me);
        atomic {
            if
            :: ref_count > 0 -> wake(all)  /* registered_state, notify_one / all */
            :: else
            fi
        }
        unlock(me)
    fi;
done:
    notifiers_done++
}

/* The properties, checked in every reachable state: no waiter asleep once
 * every notifier has finished and the value has changed, unless a
 * notify_one woke another asleep waiter instead; the waiter count back at
 * zero once every waiter has returned. */
#define lost_wake(w) (notifiers_done == NOTIFIERS && mem[VALUE] != OLD && \
                      sleep_state[w] == ASLEEP && !passed_over[w])
#define count_left (waiter_done[0] && waiter_done[WAITERS - 1] && mem[COUNT] != 0)
bool no_lost_wake = true;
bool counts_return_to_zero = true;
active proctype monitor() {
end:
    if
    :: atomic { lost_wake(0) -> no_lost_wake = false; assert(no_lost_wake) }
    :: atomic { lost_wake(WAITERS - 1) -> no_lost_wake = false; assert(no_lost_wake) }
    :: atomic { count_left -> counts_return_to_zero = false; assert(counts_return_to_zero) }
    fi
}

init {
    byte t;
    atomic {
        if
        :: mechanism = NATIVE
        :: mechanism = POOL_LOCK_FREE
        :: mechanism = POOL_LOCKED
        fi;
        for (t : 0 .. THREADS - 1) {
            run store_buffer(t)
        }
        for (t : 0 .. WAITERS - 1) {
            if
            :: run waiter(t, false)
            :: run waiter(t, true)
            fi
        }
        for (t : 0 .. NOTIFIERS - 1) {
            run notifier(WAITERS + t, t + 1)
        }
    }
}
