"""Takes a loopback port from the account service, as another program would.

usage: port_holder.py PORT [--silent]

Prints "listening" once it listens. Each connection is closed at once, as a program that
speaks another protocol does; with --silent each is kept open and never answered, as a
frozen service does.
"""
import socket
import sys

port = int(sys.argv[1])
silent = "--silent" in sys.argv[2:]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen()
print("listening", flush=True)
held = []
while True:
    connection = listener.accept()[0]
    if silent:
        held.append(connection)
    else:
        connection.close()
