#include "tarnel.h"

#include <nettle/des.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void set_key(struct des_ctx *ctx, const char *strkey)
{
    uint8_t key[DES_KEY_SIZE] = {0};
    if (strkey) {
        size_t n = strnlen(strkey, DES_KEY_SIZE);
        memcpy(key, strkey, n);
    }
    /* Weak keys are set up all the same; parity bits are ignored. */
    des_set_key(ctx, key);
}

static int hex_value(unsigned char c)
{
    /* Lenient: every character stands for four bits, as the stored texts
     * have always been read. */
    return (c <= 64 ? c - 48 : c - 55) & 0x0F;
}

EXPORT char *tndes(const char *strkey, const char *b)
{
    static const char digits[] = "0123456789ABCDEF";
    size_t n = b ? strnlen(b, TARNEL_MAX_PLAIN + 1) : 0;
    if (n > TARNEL_MAX_PLAIN)
        return NULL;
    size_t padded = (n + 7) / 8 * 8;
    uint8_t plain[TARNEL_MAX_PLAIN] = {0};
    uint8_t crypt[TARNEL_MAX_PLAIN];
    memcpy(plain, b ? b : "", n);

    struct des_ctx ctx;
    set_key(&ctx, strkey);
    if (padded)
        des_encrypt(&ctx, padded, crypt, plain);

    char *out = malloc(padded * 2 + 1);
    if (!out)
        return NULL;
    for (size_t i = 0; i < padded; ++i) {
        out[2 * i] = digits[crypt[i] >> 4];
        out[2 * i + 1] = digits[crypt[i] & 0x0F];
    }
    out[padded * 2] = '\0';
    memset(plain, 0, sizeof plain);
    return out;
}

/* Deciphers the hexadecimal text into out (TARNEL_MAX_PLAIN + 1 bytes);
 * returns 0 when the text is beyond the limit. */
static int decipher(const char *strkey, const char *hex, char *out)
{
    size_t h = hex ? strnlen(hex, TARNEL_MAX_HEX + 1) : 0;
    if (h > TARNEL_MAX_HEX)
        return 0;
    size_t m = h / 2;
    uint8_t crypt[TARNEL_MAX_PLAIN + 8] = {0};
    uint8_t plain[TARNEL_MAX_PLAIN + 8] = {0};
    for (size_t i = 0; i < h; ++i) {
        int v = hex_value((unsigned char)hex[i]);
        crypt[i / 2] |= (uint8_t)(i % 2 == 0 ? v << 4 : v);
    }
    /* A last unpaired digit is the high half of one more byte; only the
     * blocks that hold one of the m whole bytes are deciphered. */
    size_t blocks = (m + 7) / 8 * 8;

    struct des_ctx ctx;
    set_key(&ctx, strkey);
    if (blocks)
        des_decrypt(&ctx, blocks, plain, crypt);

    size_t len = strnlen((const char *)plain, m);
    memcpy(out, plain, len);
    out[len] = '\0';
    memset(plain, 0, sizeof plain);
    return 1;
}

EXPORT char *tn_j_m(const char *strkey, const char *b)
{
    char text[TARNEL_MAX_PLAIN + 1];
    if (!decipher(strkey, b, text))
        return NULL;
    char *out = strdup(text);
    memset(text, 0, sizeof text);
    return out;
}

EXPORT void tn_jm(const char *k1, const char *k2, char *k3)
{
    if (!k3)
        return;
    if (!decipher(k1, k2, k3))
        k3[0] = '\0';
}

EXPORT void tn_free(char *block)
{
    free(block);
}
