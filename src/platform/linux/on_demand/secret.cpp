// libsecret opened on demand. The keyring is asked on a worker at start-up, and its answer is
// not needed before the window shows: opened after the first paint, the library, its D-Bus
// session and the keyring daemon's key exchange no longer take the processor from the window's
// first drawing.

#include <libsecret/secret.h>

#include "platform/linux/on_demand/library.hpp"

namespace {

constinit ferrow::platform::OnDemandLibrary secret_library("libsecret-1.so.0");

const bool opened_after_paint = ferrow::platform::open_after_first_paint({&secret_library});

}  // namespace

FERROW_ON_DEMAND(secret_library, SecretService*, secret_service_get_sync,
                 (SecretServiceFlags flags, GCancellable* cancellable, GError** error),
                 (flags, cancellable, error))
FERROW_ON_DEMAND(secret_library, gboolean, secret_service_load_collections_sync,
                 (SecretService * self, GCancellable* cancellable, GError** error),
                 (self, cancellable, error))
FERROW_ON_DEMAND(secret_library, SecretCollection*, secret_collection_for_alias_sync,
                 (SecretService * service, const gchar* alias, SecretCollectionFlags flags,
                  GCancellable* cancellable, GError** error),
                 (service, alias, flags, cancellable, error))
FERROW_ON_DEMAND(secret_library, gboolean, secret_collection_get_locked, (SecretCollection * self),
                 (self))
FERROW_ON_DEMAND(secret_library, gchar*, secret_password_lookupv_sync,
                 (const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                  GError** error),
                 (schema, attributes, cancellable, error))
FERROW_ON_DEMAND(secret_library, gboolean, secret_password_storev_sync,
                 (const SecretSchema* schema, GHashTable* attributes, const gchar* collection,
                  const gchar* label, const gchar* password, GCancellable* cancellable,
                  GError** error),
                 (schema, attributes, collection, label, password, cancellable, error))
FERROW_ON_DEMAND(secret_library, gboolean, secret_password_clearv_sync,
                 (const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                  GError** error),
                 (schema, attributes, cancellable, error))
FERROW_ON_DEMAND(secret_library, void, secret_password_free, (gchar * password), (password))
