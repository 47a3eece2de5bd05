// OpenSSL is never torn down while the process runs. Its own exit handler
// frees the state of every thread, while the network threads may still be
// ending (Qt reports a thread finished before its thread-exit destructors
// run), and a thread's own destructor then frees its state a second time.
// Without the handler each thread frees its own state when it ends, and what
// is left at exit goes with the process.
//
// The choice is made by the first initialisation of libcrypto in the process,
// so it is made when this module loads: everything here that uses OpenSSL,
// Qt's TLS backend included (reached only through this module), comes later.
#include <openssl/crypto.h>

namespace {

[[maybe_unused]] const bool kOpenSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace
