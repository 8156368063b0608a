// The sandbox's bridge server: the gift-code catalogue, code generation and delivery, and the save's
// banner and event weeks, as HTTP and JSON on 127.0.0.1. The launcher starts it with
// -Dmixal.dataRoot (the save's data folder) and -Dmixal.apk; -Dmixal.port moves it off 28080 for
// tests. The save is a small JSON file in the data folder, so a time jump outlives a restart.
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.math.BigDecimal;
import java.net.BindException;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;

public final class MixalBridgeServer {
    static final int WEEKS = 50;
    static final int MAX_CODES_PER_REQUEST = 100;
    static final int GIFT_BOX_LIMIT = 200;
    static final int BODY_LIMIT = 64 * 1024;

    record Preset(int id, String label, String category, long amount, long rewardId) {}

    // A few labels run past what the window shows whole, and one category is no category of the window.
    static final List<Preset> PRESETS = List.of(
        new Preset(7, "10,000 Diamond Cubes", "Diamond Cubes", 10000, 100007),
        new Preset(1, "300 Diamond Cubes", "Diamond Cubes", 300, 100001),
        new Preset(2, "1,200 Diamond Cubes", "Diamond Cubes", 1200, 100002),
        new Preset(3, "Anniversary Vault: 50,000 Diamond Cubes for Veterans", "Diamond Cubes", 50000, 100003),
        new Preset(101, "Beta Thanks: 1,500 Mixal Points", "Mixal Points", 1500, 110101),
        new Preset(102, "500 Mixal Points", "Mixal Points", 500, 110102),
        new Preset(103, "5,000 Mixal Points", "Mixal Points", 5000, 110103),
        new Preset(104, "Mixal Point Reserve (Season Pass Tier 7 Bonus)", "Mixal Points", 12000, 110104),
        new Preset(4, "50 Skip Tickets", "Tickets & Items", 50, 120004),
        new Preset(5, "10 Scout Tickets", "Tickets & Items", 10, 120005),
        new Preset(6, "Stamina Potion x20", "Tickets & Items", 20, 120006),
        new Preset(8, "Premium Scout Ticket Bundle with Bonus Skip Tickets", "Tickets & Items", 25, 120008),
        new Preset(201, "Starter Value Pack", "Value packs", 1, 130201),
        new Preset(202, "Weekly Supply Crate", "Value packs", 1, 130202),
        new Preset(203, "Monthly Resonance Pack", "Value packs", 1, 130203),
        new Preset(204, "Limit-Break Growth Pack", "Value packs", 1, 130204),
        new Preset(301, "[A] Mira, Tideglass Oracle", "Characters", 1, 140301),
        new Preset(302, "[A] Tovan, Ember Lancer", "Characters", 1, 140302),
        new Preset(303, "[S] Elsa, Frostveil Duelist", "Characters", 1, 140303),
        new Preset(304, "[S] Rovik, Iron Choir Sentinel", "Characters", 1, 140304),
        new Preset(305, "[A] Nayla, Verdant Skyrunner", "Characters", 1, 140305),
        new Preset(401, "Tidecaller Staff", "Weapons", 1, 150401),
        new Preset(402, "Ember Pike +7", "Weapons", 1, 150402),
        new Preset(403, "Frostveil Rapier", "Weapons", 1, 150403),
        new Preset(404, "Sentinel's Greatshield of the Iron Choir", "Weapons", 1, 150404),
        new Preset(501, "Vigil Plate", "Armor", 1, 160501),
        new Preset(502, "Skyrunner Coat", "Armor", 1, 160502),
        new Preset(503, "Oracle's Veil", "Armor", 1, 160503),
        new Preset(504, "Frostveil Mantle", "Armor", 1, 160504),
        new Preset(601, "Ring of the Tide", "Rings", 1, 170601),
        new Preset(602, "Ember Signet", "Rings", 1, 170602),
        new Preset(603, "Verdant Loop", "Rings", 1, 170603),
        new Preset(604, "Signet of the Seventh Choir", "Rings", 1, 170604),
        new Preset(701, "ATK Up III", "Ring abilities", 1, 180701),
        new Preset(702, "Crit Rate Up II", "Ring abilities", 1, 180702),
        new Preset(703, "Elemental Resonance: Water", "Ring abilities", 1, 180703),
        new Preset(704, "HP Regeneration I", "Ring abilities", 1, 180704),
        new Preset(801, "Limit-Break Crystal x5", "Limit-break materials", 5, 190801),
        new Preset(802, "Starlight Prism", "Limit-break materials", 1, 190802),
        new Preset(803, "Awakening Seal", "Limit-break materials", 1, 190803),
        new Preset(804, "Limit-Break Crystal x50", "Limit-break materials", 50, 190804),
        new Preset(901, "Enhancement Ore x100", "Enhancement materials", 100, 200901),
        new Preset(902, "Refined Mithril x20", "Enhancement materials", 20, 200902),
        new Preset(903, "Gold Alloy x50", "Enhancement materials", 50, 200903),
        new Preset(904, "Enhancement Ore x1,000", "Enhancement materials", 1000, 200904),
        new Preset(1001, "Vigil Key x3", "Vigil and elemental keys", 3, 211001),
        new Preset(1002, "Flame Key x5", "Vigil and elemental keys", 5, 211002),
        new Preset(1003, "Tide Key x5", "Vigil and elemental keys", 5, 211003),
        new Preset(1004, "Verdant Key x5", "Vigil and elemental keys", 5, 211004),
        new Preset(1101, "General Imaginarium Shard", "General Imaginariums", 1, 221101),
        new Preset(1102, "Imaginarium: Sunken Library", "General Imaginariums", 1, 221102),
        new Preset(1103, "Imaginarium: Clockwork Garden", "General Imaginariums", 1, 221103),
        new Preset(1104, "Imaginarium: Hall of Seven Tides", "General Imaginariums", 1, 221104),
        new Preset(1201, "Home Outfit: Tideglass Summer", "Home outfits", 1, 231201),
        new Preset(1202, "Home Outfit: Ember Festival", "Home outfits", 1, 231202),
        new Preset(1203, "Home Outfit: Winter Lodge", "Home outfits", 1, 231203),
        new Preset(1204, "Home Outfit: Iron Choir Formal Uniform (Limited)", "Home outfits", 1, 231204),
        new Preset(1301, "Song: Verdance Overture", "Customization songs", 1, 241301),
        new Preset(1302, "Song: Iron Choir Hymn", "Customization songs", 1, 241302),
        new Preset(1303, "Song: Skyrunner's Lullaby", "Customization songs", 1, 241303),
        new Preset(1304, "Song: Seventh Tide", "Customization songs", 1, 241304),
        new Preset(9001, "Developer Test Crate", "Developer tools", 1, 999001));

    static final String CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static final SecureRandom RANDOM = new SecureRandom();

    /** A request the server refuses with 400 and this text. */
    static final class BadRequest extends Exception {
        private static final long serialVersionUID = 1L;

        BadRequest(String message) { super(message); }
    }

    public static void main(String[] args) throws IOException {
        String host = System.getProperty("mixal.host", "127.0.0.1");
        int port = Integer.getInteger("mixal.port", 28080);
        Path dataRoot = Paths.get(System.getProperty("mixal.dataRoot", "."));
        Save save = new Save(dataRoot.resolve("files").resolve("sandbox_save.json"));

        HttpServer server;
        try {
            server = HttpServer.create(new InetSocketAddress(host, port), 0);
        } catch (BindException e) {
            System.err.println("MixalBridgeServer: " + host + ":" + port + " is in use");
            System.exit(3);
            return;
        }
        server.createContext("/mixal/codes/presets", ex -> serve(ex, "GET", body -> presetsJson()));
        server.createContext("/mixal/codes/generate", ex -> serve(ex, "POST", body -> codes(body, null)));
        server.createContext("/mixal/codes/redeem", ex -> serve(ex, "POST", body -> codes(body, save)));
        server.createContext("/mixal/calendar/move", ex -> serve(ex, "POST", body -> save.move(body)));
        server.createContext("/mixal/calendar", ex -> serve(ex, "GET", body -> save.calendarJson()));
        server.createContext("/mixal/save", ex -> serve(ex, "GET", body -> save.json()));
        server.setExecutor(Executors.newFixedThreadPool(4));
        server.start();

        // The sandbox's run script stops the server through this file; it lies beside the classes.
        Path pidFile = Paths.get("build", "backend", "bridge.pid");
        if (Files.isDirectory(pidFile.getParent())) {
            Files.writeString(pidFile, ProcessHandle.current().pid() + "\n");
            Runtime.getRuntime().addShutdownHook(new Thread(() -> {
                try {
                    Files.deleteIfExists(pidFile);
                } catch (IOException ignored) {
                    // a stale pid file is checked against the process before it is used
                }
            }));
        }
        System.out.println("MixalBridgeServer: listening on http://" + host + ":" + server.getAddress().getPort()
                           + ", save " + save.file);
    }

    interface Handler {
        String answer(String body) throws BadRequest, IOException;
    }

    static void serve(HttpExchange ex, String method, Handler handler) throws IOException {
        int status = 200;
        String reply;
        try {
            String path = ex.getRequestURI().getPath();
            if (!path.equals(ex.getHttpContext().getPath())) {
                status = 404;
                reply = errorJson("no such endpoint: " + path);
            } else if (!ex.getRequestMethod().equals(method)) {
                status = 405;
                ex.getResponseHeaders().set("Allow", method);
                reply = errorJson(ex.getRequestMethod() + " is not allowed here");
            } else {
                reply = handler.answer(readBody(ex.getRequestBody()));
            }
        } catch (BadRequest e) {
            status = 400;
            reply = errorJson(e.getMessage());
        } catch (IOException | RuntimeException e) {
            status = 500;
            reply = errorJson(String.valueOf(e.getMessage()));
        }
        byte[] bytes = reply.getBytes(StandardCharsets.UTF_8);
        ex.getResponseHeaders().set("Content-Type", "application/json; charset=utf-8");
        ex.sendResponseHeaders(status, bytes.length);
        try (OutputStream out = ex.getResponseBody()) {
            out.write(bytes);
        }
        System.out.println("MixalBridgeServer: " + ex.getRequestMethod() + " " + ex.getRequestURI() + " -> " + status);
    }

    static String readBody(InputStream in) throws IOException, BadRequest {
        byte[] bytes = in.readNBytes(BODY_LIMIT + 1);
        if (bytes.length > BODY_LIMIT) throw new BadRequest("request body too large");
        return new String(bytes, StandardCharsets.UTF_8);
    }

    static String presetsJson() {
        StringBuilder out = new StringBuilder("{\"presets\":[");
        for (int i = 0; i < PRESETS.size(); ++i) {
            Preset p = PRESETS.get(i);
            if (i > 0) out.append(',');
            out.append("{\"id\":").append(p.id())
                .append(",\"label\":").append(quote(p.label()))
                .append(",\"category\":").append(quote(p.category()))
                .append(",\"amount\":").append(p.amount())
                .append(",\"rewardId\":").append(p.rewardId()).append('}');
        }
        return out.append("]}").toString();
    }

    // Generates codes for a preset; with a save, also delivers them to its gift box. An unknown preset
    // or a count out of range is the generator's own refusal ("ok": false), not a bad request.
    static String codes(String body, Save deliverTo) throws BadRequest, IOException {
        Map<String, Object> request = Json.object(body);
        long presetId = Json.integer(request, "presetId");
        long count = Json.integer(request, "count");
        Preset preset = PRESETS.stream().filter(p -> p.id() == presetId).findFirst().orElse(null);
        if (preset == null || count < 1 || count > MAX_CODES_PER_REQUEST) return "{\"ok\":false,\"codes\":[]}";
        List<String> codes = new ArrayList<>();
        for (int i = 0; i < count; ++i) codes.add(newCode(preset.id()));
        if (deliverTo != null) deliverTo.deliver(preset, codes);
        StringBuilder out = new StringBuilder("{\"ok\":true,\"codes\":[");
        for (int i = 0; i < codes.size(); ++i) out.append(i > 0 ? "," : "").append(quote(codes.get(i)));
        return out.append("]}").toString();
    }

    // MXL-XXXXX-XXXXX-XXXXX-XXXXX: a salt letter and the salted preset id, random letters, a check
    // letter last. The salt keeps codes of one preset from all starting alike.
    static String newCode(int presetId) {
        final int base = CODE_ALPHABET.length();
        final long span = (long) base * base * base * base;
        StringBuilder raw = new StringBuilder();
        int salt = RANDOM.nextInt(base);
        raw.append(CODE_ALPHABET.charAt(salt));
        long salted = Math.floorMod(Integer.toUnsignedLong(presetId) + salt * 7919L, span);
        for (int i = 0; i < 4; ++i, salted /= base) raw.append(CODE_ALPHABET.charAt((int) (salted % base)));
        for (int i = 0; i < 14; ++i) raw.append(CODE_ALPHABET.charAt(RANDOM.nextInt(CODE_ALPHABET.length())));
        int check = 0;
        for (int i = 0; i < raw.length(); ++i) check = (check * 31 + CODE_ALPHABET.indexOf(raw.charAt(i))) % 997;
        raw.append(CODE_ALPHABET.charAt(check % CODE_ALPHABET.length()));
        StringBuilder code = new StringBuilder("MXL");
        for (int g = 0; g < 4; ++g) code.append('-').append(raw, g * 5, g * 5 + 5);
        return code.toString();
    }

    static String errorJson(String message) {
        return "{\"error\":" + quote(message) + "}";
    }

    static String quote(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            switch (c) {
                case '"' -> out.append("\\\"");
                case '\\' -> out.append("\\\\");
                case '\n' -> out.append("\\n");
                case '\r' -> out.append("\\r");
                case '\t' -> out.append("\\t");
                default -> {
                    if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
                    else out.append(c);
                }
            }
        }
        return out.append('"').toString();
    }

    /** The player's save as far as the bridge keeps it: the two timeline weeks and the gift box. */
    static final class Save {
        final Path file;
        long week = 1;
        long bannerWeek = 1;
        final List<String> giftBox = new ArrayList<>(); // JSON objects, newest last

        Save(Path file) {
            this.file = file;
            try {
                if (!Files.exists(file)) return;
                Map<String, Object> saved = Json.object(Files.readString(file, StandardCharsets.UTF_8));
                week = Json.week(saved, "week");
                bannerWeek = Json.week(saved, "bannerWeek");
                Object box = saved.get("giftBox");
                if (box instanceof List<?> items)
                    for (Object item : items) giftBox.add(Json.write(item));
            } catch (IOException | BadRequest | RuntimeException e) {
                // Keep the unreadable file for a look later and start from week 1.
                System.err.println("MixalBridgeServer: unreadable save " + file + " (" + e.getMessage() + ")");
                try {
                    Files.move(file, file.resolveSibling(file.getFileName() + ".unreadable"),
                               StandardCopyOption.REPLACE_EXISTING);
                } catch (IOException ignored) {
                    // the next write replaces it
                }
                week = 1;
                bannerWeek = 1;
                giftBox.clear();
            }
        }

        synchronized String calendarJson() {
            return "{\"access\":{\"week\":" + week + ",\"bannerWeek\":" + bannerWeek + "}}";
        }

        synchronized String move(String body) throws BadRequest, IOException {
            Map<String, Object> request = Json.object(body);
            Object lane = request.get("lane");
            long target = Json.week(request, "week");
            if ("banner".equals(lane)) {
                bannerWeek = target;
            } else if ("event".equals(lane)) {
                week = target;
            } else if ("both".equals(lane)) {
                bannerWeek = target;
                week = target;
            } else {
                throw new BadRequest("lane must be \"banner\", \"event\" or \"both\"");
            }
            store();
            return calendarJson();
        }

        synchronized void deliver(Preset preset, List<String> codes) throws IOException {
            for (String code : codes) {
                giftBox.add("{\"presetId\":" + preset.id() + ",\"label\":" + quote(preset.label()) + ",\"amount\":"
                            + preset.amount() + ",\"code\":" + quote(code) + "}");
            }
            while (giftBox.size() > GIFT_BOX_LIMIT) giftBox.remove(0);
            store();
        }

        synchronized String json() {
            return "{\"week\":" + week + ",\"bannerWeek\":" + bannerWeek + ",\"giftBox\":[" + String.join(",", giftBox)
                   + "]}";
        }

        // Written beside the old file and moved over it, so a crash never leaves half a save.
        private void store() throws IOException {
            Files.createDirectories(file.getParent());
            Path temp = file.resolveSibling(file.getFileName() + ".tmp");
            Files.writeString(temp, json() + "\n", StandardCharsets.UTF_8);
            try {
                Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
            }
        }
    }

    /** Just enough JSON for request bodies and the save file: objects, arrays, strings, numbers, literals. */
    static final class Json {
        private final String text;
        private int pos;

        private Json(String text) { this.text = text; }

        @SuppressWarnings("unchecked")
        static Map<String, Object> object(String text) throws BadRequest {
            Json parser = new Json(text);
            Object value = parser.value();
            parser.space();
            if (parser.pos != text.length()) throw new BadRequest("text after the JSON document");
            if (!(value instanceof Map)) throw new BadRequest("expected a JSON object");
            return (Map<String, Object>) value;
        }

        static long integer(Map<String, Object> object, String key) throws BadRequest {
            if (!(object.get(key) instanceof BigDecimal number)) throw new BadRequest("`" + key + "` must be a number");
            try {
                return number.longValueExact();
            } catch (ArithmeticException e) {
                throw new BadRequest("`" + key + "` must be a whole number");
            }
        }

        static long week(Map<String, Object> object, String key) throws BadRequest {
            long week = integer(object, key);
            if (week < 1 || week > WEEKS) throw new BadRequest("`" + key + "` must be a week from 1 to " + WEEKS);
            return week;
        }

        static String write(Object value) {
            if (value == null) return "null";
            if (value instanceof String s) return quote(s);
            if (value instanceof BigDecimal || value instanceof Boolean) return value.toString();
            StringBuilder out = new StringBuilder();
            if (value instanceof Map<?, ?> map) {
                out.append('{');
                map.forEach((k, v) -> out.append(out.length() > 1 ? "," : "").append(quote((String) k)).append(':')
                                         .append(write(v)));
                return out.append('}').toString();
            }
            out.append('[');
            for (Object item : (List<?>) value) out.append(out.length() > 1 ? "," : "").append(write(item));
            return out.append(']').toString();
        }

        private Object value() throws BadRequest {
            space();
            if (pos >= text.length()) throw new BadRequest("unexpected end of JSON");
            char c = text.charAt(pos);
            if (c == '{') return objectValue();
            if (c == '[') return arrayValue();
            if (c == '"') return string();
            if (text.startsWith("true", pos)) return literal(4, Boolean.TRUE);
            if (text.startsWith("false", pos)) return literal(5, Boolean.FALSE);
            if (text.startsWith("null", pos)) return literal(4, null);
            return number();
        }

        private Object literal(int length, Object value) {
            pos += length;
            return value;
        }

        private Map<String, Object> objectValue() throws BadRequest {
            Map<String, Object> out = new LinkedHashMap<>();
            ++pos;
            space();
            if (take('}')) return out;
            do {
                space();
                if (!peek('"')) throw new BadRequest("expected a member name at " + pos);
                String key = string();
                space();
                expect(':');
                if (out.containsKey(key)) throw new BadRequest("duplicate member `" + key + "`");
                out.put(key, value());
                space();
            } while (take(','));
            expect('}');
            return out;
        }

        private List<Object> arrayValue() throws BadRequest {
            List<Object> out = new ArrayList<>();
            ++pos;
            space();
            if (take(']')) return out;
            do {
                out.add(value());
                space();
            } while (take(','));
            expect(']');
            return out;
        }

        private String string() throws BadRequest {
            StringBuilder out = new StringBuilder();
            ++pos;
            while (pos < text.length()) {
                char c = text.charAt(pos++);
                if (c == '"') return out.toString();
                if (c != '\\') {
                    out.append(c);
                    continue;
                }
                if (pos >= text.length()) break;
                char e = text.charAt(pos++);
                switch (e) {
                    case 'n' -> out.append('\n');
                    case 't' -> out.append('\t');
                    case 'r' -> out.append('\r');
                    case 'b' -> out.append('\b');
                    case 'f' -> out.append('\f');
                    case 'u' -> {
                        if (pos + 4 > text.length()) throw new BadRequest("bad escape in JSON string");
                        try {
                            out.append((char) Integer.parseInt(text.substring(pos, pos + 4), 16));
                        } catch (NumberFormatException ex) {
                            throw new BadRequest("bad escape in JSON string");
                        }
                        pos += 4;
                    }
                    default -> out.append(e);
                }
            }
            throw new BadRequest("unterminated JSON string");
        }

        private BigDecimal number() throws BadRequest {
            int start = pos;
            while (pos < text.length() && "+-0123456789.eE".indexOf(text.charAt(pos)) >= 0) ++pos;
            try {
                return new BigDecimal(text.substring(start, pos));
            } catch (NumberFormatException e) {
                throw new BadRequest("unexpected text at " + start + " of the JSON document");
            }
        }

        private void space() {
            while (pos < text.length() && Character.isWhitespace(text.charAt(pos))) ++pos;
        }

        private boolean peek(char c) { return pos < text.length() && text.charAt(pos) == c; }

        private boolean take(char c) {
            if (!peek(c)) return false;
            ++pos;
            return true;
        }

        private void expect(char c) throws BadRequest {
            if (!take(c)) throw new BadRequest("expected '" + c + "' at " + pos + " of the JSON document");
        }
    }
}
