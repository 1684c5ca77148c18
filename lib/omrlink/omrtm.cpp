// Code 128-C from the sampled barcode curve: reference elements of the start and stop symbols
// give the levels and width thresholds, each data symbol is measured element by element from
// the slopes' extremes, corrected, and looked up; the check symbol confirms the result.
#include "omrtm.h"

#include "omrtables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace omr {

namespace {

struct Element {
    bool bar = false;
    int index = 0;     // sample of the extreme
    int value = 0;     // sample value there
    bool weak = false; // extreme does not pass the narrow level: one module
    int extent = 0;    // samples beyond the narrow level
    int width = 1;     // module class 1..4
    double deviation = 0;
};

class Decoder {
public:
    Decoder(const CurveHeader &h, std::vector<int> samples) : m_s(std::move(samples)), m_n(h.symbols)
    {
        m_last = int(m_s.size()) - 1;
        m_x0 = h.q - h.s;
        m_x1 = h.q - h.r;
        if (h.direction == 2) {
            std::reverse(m_s.begin(), m_s.end());
            const int x0 = m_x0;
            m_x0 = m_last - m_x1;
            m_x1 = m_last - x0;
        }
    }

    BarcodeResult run()
    {
        BarcodeResult r;
        r.code = "03";
        if (m_n < 1 || m_n > 200)
            return r;
        r.values.assign(size_t(m_n), 1000);
        const int span = m_x1 - m_x0;
        m_m = span / (11 * m_n + 22);
        if (m_m < 2 || m_x0 < 0 || m_x1 > m_last)
            return r;
        m_span = span;
        slopes();
        references();
        bool failed = false;
        for (int j = 1; j <= m_n; ++j) {
            std::vector<Element> elems = measureSymbol(j);
            int v = -1;
            if (elems.size() == 6) {
                correct(elems);
                int w[6];
                for (int e = 0; e < 6; ++e)
                    w[e] = elems[size_t(e)].width;
                v = code128ValueOfKey(code128Key(w));
            }
            if (v < 0) {
                failed = true;
                v = 1000;
            }
            r.values[size_t(j - 1)] = v;
        }
        long sum = 105;
        for (int k = 1; k <= m_n - 1; ++k)
            sum += long(r.values[size_t(k - 1)]) * k;
        if (!failed && sum % 103 == r.values[size_t(m_n - 1)])
            r.code = "OK";
        return r;
    }

private:
    int at(int i) const { return m_s[size_t(std::clamp(i, 0, m_last))]; }

    void slopes()
    {
        m_peak.assign(size_t(m_last + 1), false);
        m_valley.assign(size_t(m_last + 1), false);
        auto d = [&](int k) { return at(k + 2) - at(k); };
        for (int i = 1; i <= m_last - 2; ++i) {
            m_peak[size_t(i)] = d(i - 1) > 0 && d(i) <= 0;
            m_valley[size_t(i)] = d(i - 1) <= 0 && d(i) > 0;
        }
    }

    // Darkest (bar) or brightest (space) sample within m/2 of centre.
    Element extremeNear(int centre, bool bar) const
    {
        Element e;
        e.bar = bar;
        e.index = std::clamp(centre, 0, m_last);
        e.value = at(e.index);
        for (int i = centre - m_m / 2; i <= centre + m_m / 2; ++i) {
            if (i < 0 || i > m_last)
                continue;
            if (bar ? at(i) < e.value : at(i) > e.value) {
                e.index = i;
                e.value = at(i);
            }
        }
        return e;
    }

    int ls(int k) const { return m_sn + k * (m_sw - m_sn) / 8; }
    int lb(int k) const { return m_bn - k * (m_bn - m_bw) / 8; }

    bool inside(const Element &e, int i) const { return e.bar ? at(i) < lb(2) : at(i) > ls(2); }

    // Extent of a non-weak element: samples beyond the narrow level on each side of the
    // element's middle, 3m at most per side. The slope test finds extremes at the edge of a
    // flat top, so the counts are taken from the middle of the run beyond the level.
    void measure(Element &e, int *right = nullptr) const
    {
        e.weak = e.bar ? e.value >= lb(2) : e.value <= ls(2);
        int a = e.index, b = e.index;
        if (!e.weak) {
            while (e.index - a < 6 * m_m && a - 1 >= 0 && inside(e, a - 1))
                --a;
            while (b - e.index < 6 * m_m && b + 1 <= m_last && inside(e, b + 1))
                ++b;
            const int mid = (a + b) / 2;
            e.extent = std::min(mid - a, 3 * m_m) + std::min(b - mid, 3 * m_m) + 1;
        }
        if (right)
            *right = b - e.index;
    }

    void references()
    {
        const int den = 22 * m_n + 44;
        const int startT[6] = {0, 3, 5, 8, 13, 18};
        const int stopT[7] = {0, 3, 5, 7, 11, 17, 22};
        Element start[6], stop[7];
        for (int k = 0; k < 6; ++k)
            start[k] = extremeNear(m_x0 + startT[k] * m_span / den, k % 2 == 0);
        for (int k = 0; k < 7; ++k)
            stop[k] = extremeNear(m_x1 - stopT[k] * m_span / den, k % 2 == 0);
        m_bw = start[0].value;
        m_sn = start[1].value;
        m_bn = start[2].value;
        m_sw = start[3].value;
        // Sharp optics bring narrow elements to the full level; keep the narrow references a
        // quarter of the contrast inside so that levels between them still separate.
        const int contrast = std::max(1, m_sw - m_bw);
        m_sn = std::min(m_sn, m_sw - contrast / 4);
        m_bn = std::max(m_bn, m_bw + contrast / 4);
        // Extents of the known 2- and 3-module references, bars and spaces apart.
        for (auto *e : {&start[0], &start[3], &start[4], &start[5], &stop[0], &stop[4], &stop[5], &stop[6]})
            measure(*e);
        auto mean = [](std::initializer_list<const Element *> es) {
            int sum = 0, n = 0;
            for (const Element *e : es)
                if (!e->weak) {
                    sum += e->extent;
                    ++n;
                }
            return n ? double(sum) / n : 0.0;
        };
        setScale(m_barScale, mean({&start[0], &stop[0], &stop[6]}), mean({&start[4], &stop[4]}));
        setScale(m_spaceScale, mean({&start[3], &start[5]}), mean({&stop[5]}));
    }

    struct Scale {
        double e2 = 0, e3 = 0;
        double expected(int w) const { return e2 + (w - 2) * (e3 - e2); }
        double fraction(int extent) const { return 2.0 + (extent - e2) / (e3 - e2); }
        // One module is allowed too: a narrow element that noise lifted past the narrow level.
        int classOf(int extent) const { return std::clamp(int(std::lround(fraction(extent))), 1, 4); }
    };

    void setScale(Scale &s, double e2, double e3) const
    {
        // Unusable references fall back on one module per width step.
        if (e2 <= 0 || e3 <= e2 + m_m / 4.0) {
            e2 = m_m;
            e3 = 2.0 * m_m;
        }
        s.e2 = e2;
        s.e3 = e3;
    }

    int nextExtreme(int from) const
    {
        for (int i = std::max(from, 1); i <= m_last - 2; ++i)
            if (m_peak[size_t(i)] || m_valley[size_t(i)])
                return i;
        return -1;
    }

    std::vector<Element> measureSymbol(int j) const
    {
        std::vector<Element> out;
        const long den = 11L * m_n + 22;
        const int end = m_x0 + int((11L * (j - 1) + 10) * m_span / den);
        // The symbol begins with a bar: its valley is the first one past the predicted boundary,
        // allowing half a module of drift back into the previous symbol.
        int pos = end - m_m / 2;
        int i = nextExtreme(pos);
        while (i >= 0 && !m_valley[size_t(i)])
            i = nextExtreme(i + 1);
        const int contrast = std::max(1, m_sw - m_bw);
        // An extreme counts as the next element only when it stands out from the element before
        // it by a quarter of the contrast; smaller wiggles are noise on a plateau.
        const int hysteresis = contrast / 4;
        int previous = m_sw;
        while (i >= 0 && out.size() < 6) {
            Element e;
            e.bar = m_valley[size_t(i)];
            const bool wantBar = out.size() % 2 == 0;
            if (e.bar != wantBar || (e.bar ? at(i) > previous - hysteresis : at(i) < previous + hysteresis)) {
                i = nextExtreme(i + 1);
                continue;
            }
            e.index = i;
            // The slope test flags a sample just before the true extreme; take the best nearby.
            for (int k = i - 1; k <= i + 2; ++k)
                if (k >= 0 && k <= m_last && (e.bar ? at(k) < at(e.index) : at(k) > at(e.index)))
                    e.index = k;
            e.value = at(e.index);
            int right = 0;
            measure(e, &right);
            const Scale &sc = e.bar ? m_barScale : m_spaceScale;
            if (e.weak) {
                e.width = 1;
                pos = i + 3 * m_m / 4;
            } else {
                e.width = sc.classOf(e.extent);
                pos = e.index + right;
            }
            previous = e.value;
            out.push_back(e);
            i = nextExtreme(pos + 1);
        }
        return out;
    }

    void correct(std::vector<Element> &el) const
    {
        auto narrowAt = [&](int k) { return k >= 0 && k < 6 && el[size_t(k)].width == 1; };
        for (int k = 0; k < 6; ++k) {
            Element &e = el[size_t(k)];
            if (e.width != 2)
                continue;
            const bool both = narrowAt(k - 1) && narrowAt(k + 1);
            const bool one = narrowAt(k - 1) || narrowAt(k + 1);
            if (e.bar) {
                if ((both && e.value > lb(7)) || (one && e.value > lb(5)))
                    e.width = 1;
            } else if ((both && e.value < ls(7)) || (one && e.value < ls(5))) {
                e.width = 1;
            }
        }
        for (int k = 0; k < 6; ++k) {
            Element &e = el[size_t(k)];
            if (e.width > 1) {
                const int narrow = int(narrowAt(k - 1)) + int(narrowAt(k + 1));
                // The reduced extents only steer the sum correction below; the classes stay.
                e.extent -= narrow * (m_m / 4);
            }
        }
        for (Element &e : el) {
            if (e.width > 1 || !e.weak) {
                const Scale &sc = e.bar ? m_barScale : m_spaceScale;
                e.deviation = e.weak ? 0.0 : sc.fraction(e.extent) - e.width;
            } else {
                // How far a weak extreme got towards the wide level, as a fraction of a module.
                const double depth = e.bar ? double(m_bn - e.value) / std::max(1, m_bn - m_bw)
                                           : double(e.value - m_sn) / std::max(1, m_sw - m_sn);
                e.deviation = depth;
            }
        }
        for (int round = 0; round < 4; ++round) {
            int sum = 0;
            for (const Element &e : el)
                sum += e.width;
            if (sum == 11)
                break;
            int pick = -1;
            for (int k = 0; k < 6; ++k) {
                const Element &e = el[size_t(k)];
                if (sum > 11 && e.width > 1 && (pick < 0 || e.deviation < el[size_t(pick)].deviation))
                    pick = k;
                if (sum < 11 && e.width < 4 && (pick < 0 || e.deviation > el[size_t(pick)].deviation))
                    pick = k;
            }
            if (pick < 0)
                break;
            Element &e = el[size_t(pick)];
            e.width += sum > 11 ? -1 : 1;
            e.deviation += sum > 11 ? 1.0 : -1.0;
        }
    }

    std::vector<int> m_s;
    int m_n = 0;
    int m_last = 0;
    int m_x0 = 0, m_x1 = 0, m_span = 0, m_m = 0;
    int m_bw = 0, m_sn = 0, m_bn = 0, m_sw = 0;
    Scale m_barScale, m_spaceScale;
    std::vector<bool> m_peak, m_valley;
};

} // namespace

BarcodeResult decodeCurve(const CurveHeader &header, std::vector<int> samples)
{
    if (samples.empty()) {
        BarcodeResult r;
        r.code = "03";
        r.values.assign(size_t(std::max(0, header.symbols)), 1000);
        return r;
    }
    return Decoder(header, std::move(samples)).run();
}

QByteArray barcodeDigits(const std::vector<int> &values)
{
    QByteArray out;
    for (size_t k = 0; k + 1 < values.size(); ++k) {
        out.append(char('0' + values[k] / 10));
        out.append(char('0' + values[k] % 10));
    }
    return out;
}

} // namespace omr
