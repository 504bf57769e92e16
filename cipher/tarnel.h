/* tarnel: short texts to upper-case hexadecimal DES text and back.
 *
 * Texts are zero-terminated byte strings (code page 936 in this system).
 * The first 8 bytes of the key text form the DES key; a shorter key text is
 * filled with zero bytes. Blocks are enciphered one by one (ECB); the last
 * block of a plain text is filled with zero bytes.
 *
 * tndes and tn_j_m return a block allocated with malloc() for every call;
 * the caller releases it with tn_free() (or free()). They return NULL when a
 * text is beyond the limits (1024 plain bytes, 2048 hexadecimal characters).
 * Every call works on its own storage: the functions may be called from
 * several threads at once.
 */
#ifndef TARNEL_H
#define TARNEL_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARNEL_MAX_PLAIN 1024
#define TARNEL_MAX_HEX 2048

char *tndes(const char *strkey, const char *b);
char *tn_j_m(const char *strkey, const char *b);
/* Deciphers k2 into k3, which must hold TARNEL_MAX_PLAIN + 1 bytes; a hexadecimal
 * text beyond the limit leaves an empty text in k3. */
void tn_jm(const char *k1, const char *k2, char *k3);
void tn_free(char *block);

#ifdef __cplusplus
}
#endif

#endif
