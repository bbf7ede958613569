// A lost refresh answer and a stolen token, with the page's real client code, on PostgreSQL.
import { lost_refresh_answer_suite } from "../testing/lost_refresh_answer_suite";

lost_refresh_answer_suite("postgresql");
