// AddressSanitizer's defaults for every fuzz target. Each input makes hundreds
// of short-lived strings; by default every new block is filled and every freed
// one waits in a 256 MB quarantine, so the allocator keeps taking fresh pages
// and the run spends most of its time there. A freed block still waits long
// enough to catch a use after free within one input: no input of the seed
// corpora frees more than 2.3 MB (a long text through dozens of rules). A
// longer wait only makes each block come back colder: with 16 MB, reading a
// reused block's header and shadow took a tenth of each run. Every allocation also
// records the calls that made it, 30 deep by default; 4 name the allocating
// function and its callers, and a failing input kept as an artifact replays
// with ASAN_OPTIONS=malloc_context_size=30 for the whole chain. ASAN_OPTIONS
// set by hand overrides all of this.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4:max_malloc_fill_size=0:malloc_context_size=4";
}
